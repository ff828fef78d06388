// Opening and closing the one connection: the panel's own operation chain,
// generation-guarded event subscriptions, reopening when a parameter
// changes, DTR/RTS levels, modem-line polling and the core's reconnect tries.

import type { SerialConfig } from '../bridge/types';
import { openErrorToast, type OpenErrorKey } from './openErrors';
import type { ModemLines, SerialBridge } from '../receive/host';
import { linkKindOf, type InterfaceError } from '../bridge/errors';
import type { ReceiveItem } from '../bridge/types';

export interface OpenParams {
  /** '' when the entry cannot be opened as filled in. */
  address: string;
  isNet: boolean;
  /** null when the baud rate is invalid. */
  baud: number | null;
  config: SerialConfig | null;
  signature: string;
  deviceName: string;
}

export interface ConnectionDeps {
  bridge: Pick<
    SerialBridge,
    'open' | 'close' | 'autoStop' | 'set' | 'get' | 'onData' | 'onOverrun' | 'onError' | 'onClose' | 'onReconnecting' | 'onReconnected'
  >;
  params(): OpenParams;
  flushFramingAtOpen(): void;
  flushFramingAtClose(): void;
  handleReceiveItem(bytes: Uint8Array, item: ReceiveItem): void;
  /** Received bytes the host had to drop: shown and counted. */
  handleOverrun(bytes: number): void;
  setConnectedUi(open: boolean): void;
  /** The core is retrying a lost link (true) or has stopped retrying (false). */
  setReconnecting(on: boolean): void;
  writeSystemLine(text: string): void;
  toast(text: string, kind: 'warning' | 'error'): void;
  showModemLines(lines: ModemLines | null): void;
  pollingWanted(): boolean;
  text(key: string, ...args: unknown[]): string;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (h: unknown) => void;
}

const POLL_MS = 200;

/**
 * The toast of an error on an open link: one prefix that names the kind of
 * link, then the core's explanation (or the whole message when there is none).
 */
export function linkErrorToast(address: string, err: InterfaceError, text: (key: string, ...args: unknown[]) => string): string {
  const link = linkKindOf(address);
  const key = link === 'serial' ? 'toast.portError' : `toast.linkError.${link}`;
  return text(key, err.code && err.detail ? err.detail : err.message);
}

export class ConnectionController {
  isOpen = false;
  busy = false;
  opened: { address: string; baud: number; signature: string; hwFlow: boolean; deviceName: string; isNet: boolean } | null = null;
  dtr = false;
  rts = false;

  private chain: Promise<unknown> = Promise.resolve();
  private subGen = 0;
  private subs: (() => void)[] = [];
  /**
   * The connection's data and overrun counts live longer than its other
   * events: the host sends `serial:close` and `serial:error` at once, ahead of
   * data a slow page has not taken yet, and that data must still be shown and
   * counted. They end only when the next open or a close of the page's own
   * replaces them.
   */
  private dataGen = 0;
  private dataSubs: (() => void)[] = [];
  private closedByCore = false;
  private reopening = false;
  private pollTimer: unknown = null;
  private pollPending = false;
  private pollGen = 0;
  /** Closes asked for and not yet finished (user closes and the close of a reopen). */
  private closesUnderWay = 0;

  constructor(private readonly d: ConnectionDeps) {}

  /** True while a close is under way: received data is no longer delivered. */
  get closing(): boolean {
    return this.closesUnderWay > 0;
  }

  private run<T>(step: () => Promise<T>): Promise<T> {
    const p = this.chain.then(step, step);
    this.chain = p.catch(() => undefined);
    return p;
  }

  openConnection(): Promise<boolean> {
    return this.run(() => this.doOpen());
  }

  closeConnection(): Promise<boolean> {
    this.closesUnderWay++;
    this.d.bridge.autoStop().catch((err) => console.warn('[connection] auto-send stop failed:', err));
    return this.run(() => this.doClose()).finally(() => {
      this.closesUnderWay--;
    });
  }

  /** The open button and the connection shortcut. */
  async toggleConnection(): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      // A reopen under way counts as open: the close queues behind it.
      if ((this.isOpen && !this.closing) || this.reopening) await this.closeConnection();
      else await this.openConnection();
    } finally {
      this.busy = false;
    }
  }

  /** A connection parameter changed: close and open again when it matters. Settles when the reopen has run. */
  parametersChanged(): Promise<void> {
    if (!this.isOpen || this.reopening || this.closing || !this.opened) return Promise.resolve();
    const p = this.d.params();
    if (p.baud === null && !p.isNet) return Promise.resolve();
    if (p.signature === this.opened.signature) return Promise.resolve();
    this.reopening = true;
    // Data stops at once for the close and flows again once it has finished.
    this.closesUnderWay++;
    return this.run(async () => {
      let closed: boolean;
      try {
        closed = await this.doClose();
      } finally {
        this.closesUnderWay--;
      }
      if (closed) await this.doOpen();
    })
      .catch((err) => console.warn('[connection] reopen failed:', err))
      .finally(() => {
        this.reopening = false;
      });
  }

  private retire(): void {
    this.retireEvents();
    this.dataGen++;
    for (const off of this.dataSubs) off();
    this.dataSubs = [];
  }

  /** Every subscription of the connection except its data and overrun counts. */
  private retireEvents(): void {
    this.subGen++;
    for (const off of this.subs) off();
    this.subs = [];
  }

  private async doOpen(): Promise<boolean> {
    for (;;) {
      const p = this.d.params();
      if (!p.address) {
        this.d.toast(this.d.text(p.isNet ? 'serial.netAddrEmpty' : 'serial.noCom'), 'warning');
        return false;
      }
      if (p.baud === null || !p.config) {
        this.d.toast(this.d.text('toast.baudInvalid'), 'warning');
        return false;
      }
      this.retire();
      const gen = this.subGen;
      const dataGen = this.dataGen;
      this.closedByCore = false;
      this.d.flushFramingAtOpen();
      const live = () => gen === this.subGen;
      const dataLive = () => dataGen === this.dataGen && !this.closing;
      this.dataSubs.push(
        this.d.bridge.onData((bytes, item) => {
          if (dataLive()) this.d.handleReceiveItem(bytes, item);
        }),
        this.d.bridge.onOverrun((bytes) => {
          if (dataLive()) this.d.handleOverrun(bytes);
        }),
      );
      this.subs.push(
        this.d.bridge.onError((err: InterfaceError) => {
          if (!live()) return;
          this.d.toast(linkErrorToast(p.address, err, this.d.text), 'error');
          this.d.writeSystemLine(`${this.d.text('sys.error')} ${err.message}\n`);
        }),
        this.d.bridge.onClose(() => {
          if (!live()) return;
          this.closedByCore = true;
          // Data sent before the close may still be on its way: keep taking it.
          this.retireEvents();
          this.stopPolling();
          this.isOpen = false;
          this.d.setReconnecting(false);
          this.d.setConnectedUi(false);
        }),
        // While the core retries, the connection counts as open: a close ends the retries.
        this.d.bridge.onReconnecting((ev) => {
          if (!live()) return;
          this.stopPolling();
          this.d.setReconnecting(true);
          this.d.writeSystemLine(`${this.d.text('sys.reconnecting', ev.attempt, ev.delayMs)}\n`);
        }),
        this.d.bridge.onReconnected((ev) => {
          if (!live()) return;
          this.d.setReconnecting(false);
          this.d.writeSystemLine(`${this.d.text('sys.reconnected', ev.path)}\n`);
          const opened = this.opened;
          if (opened) {
            this.d.bridge.set({ dtr: this.dtr }).catch(() => undefined);
            if (!opened.hwFlow) this.d.bridge.set({ rts: this.rts }).catch(() => undefined);
          }
          if (this.d.pollingWanted()) this.startPolling();
        }),
      );
      try {
        await this.d.bridge.open(p.address, p.config);
      } catch (err) {
        const e = err as InterfaceError;
        const { key, arg, explain } = openErrorToast(e?.code, String(e?.message ?? err), p.address);
        const why = explain && e?.detail ? `\n${e.detail}` : '';
        this.d.toast(this.d.text(key as OpenErrorKey, arg) + why, 'error');
        this.retire();
        return false;
      }
      if (this.closedByCore) return false;
      const now = this.d.params();
      if (now.signature !== p.signature && now.address && now.baud !== null) {
        // Parameters changed while opening: close again and start over with them.
        try {
          await this.d.bridge.close();
        } catch (err) {
          console.warn('[connection] close before reopening failed:', err);
        }
        this.retire();
        continue;
      }
      const hwFlow = p.config.rtscts;
      this.isOpen = true;
      this.opened = { address: p.address, baud: p.baud, signature: p.signature, hwFlow, deviceName: p.deviceName, isNet: p.isNet };
      this.d.setConnectedUi(true);
      this.d.bridge.set({ dtr: this.dtr }).catch(() => undefined);
      if (!hwFlow) this.d.bridge.set({ rts: this.rts }).catch(() => undefined);
      if (this.d.pollingWanted()) this.startPolling();
      const name = p.deviceName ? ` (${p.deviceName})` : '';
      const rate = p.isNet ? '' : ` @ ${p.baud}`;
      this.d.writeSystemLine(`${this.d.text('sys.portOpened')}: ${p.address}${name}${rate}\n`);
      return true;
    }
  }

  private async doClose(): Promise<boolean> {
    try {
      await this.d.bridge.close();
    } catch (err) {
      this.d.toast(String((err as InterfaceError)?.message ?? err), 'error');
      return false;
    }
    this.retire();
    this.d.flushFramingAtClose();
    this.stopPolling();
    this.d.setReconnecting(false);
    const wasOpen = this.isOpen;
    this.isOpen = false;
    this.d.setConnectedUi(false);
    if (wasOpen) this.d.writeSystemLine(`${this.d.text('sys.portClosed')}\n`);
    return true;
  }

  toggleDtr(): void {
    this.dtr = !this.dtr;
    if (this.isOpen) this.d.bridge.set({ dtr: this.dtr }).catch(() => undefined);
  }

  /** RTS ignores clicks while an open connection uses RTS/CTS. */
  toggleRts(): boolean {
    if (this.isOpen && this.opened?.hwFlow) return false;
    this.rts = !this.rts;
    if (this.isOpen) this.d.bridge.set({ rts: this.rts }).catch(() => undefined);
    return true;
  }

  setPolling(on: boolean): void {
    if (on && this.isOpen) this.startPolling();
    else this.stopPolling();
  }

  private startPolling(): void {
    this.stopPolling();
    this.pollNow();
    this.pollTimer = (this.d.setInterval ?? setInterval)(() => this.pollNow(), POLL_MS);
  }

  private stopPolling(): void {
    if (this.pollTimer !== null) (this.d.clearInterval ?? ((h) => clearInterval(h as number)))(this.pollTimer);
    this.pollTimer = null;
    this.pollGen++;
    this.d.showModemLines(null);
  }

  private pollNow(): void {
    if (this.pollPending) return;
    this.pollPending = true;
    const gen = this.pollGen;
    this.d.bridge
      .get()
      .then((lines) => {
        if (this.isOpen && gen === this.pollGen) this.d.showModemLines(lines);
      })
      .catch(() => undefined)
      .finally(() => {
        this.pollPending = false;
      });
  }
}
