// Sending once, from a preset, or repeatedly through the core's auto-send.

import { buildSendData, type SendData, type SendOptions } from './sendData';
import { toHex } from '../receive/hex';
import type { AutoSendEvent, InterfaceError } from '../bridge';

export interface SendDeps {
  isOpen(): boolean;
  write(bytes: Uint8Array): Promise<void>;
  autoStart(bytes: Uint8Array, intervalMs: number, id: number): Promise<void>;
  autoStop(): Promise<void>;
  onAuto(handler: (ev: AutoSendEvent) => void): () => void;
  options(): SendOptions & { echoTx: boolean };
  input(): string;
  /** The interval field, clamped and written back. */
  interval(): number;
  autoChecked(): boolean;
  setAutoChecked(on: boolean): void;
  setAutoSending(on: boolean): void;
  toastWarning(key: 'toast.connectFirst' | 'toast.sendEmpty'): void;
  toastSendFailed(message: string): void;
  writeSendLine(text: string, at?: number): void;
  writeSystemLine(text: string): void;
  addTx(n: number): void;
  /** A "tx" row of the data stream table. */
  streamTx?(bytes: Uint8Array, at: number): void;
  label(key: 'sys.tx' | 'sys.txError'): string;
  presetLabel(n: number): string;
  now?: () => number;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (h: unknown) => void;
}

interface Run {
  bytes: Uint8Array;
  text: string;
  hex: boolean;
  interval: number;
}

const errorMessage = (err: unknown) =>
  err && typeof err === 'object' && 'message' in err ? String((err as InterfaceError).message) : String(err);

const RESTART_DELAY_MS = 300;
const MAX_ROWS_PER_EVENT = 100;

export class SendController {
  autoSending = false;
  runId = 0;
  readonly runs = new Map<number, Run>();
  private restartTimer: unknown = null;
  private unsubscribe: (() => void) | null = null;
  private readonly now: () => number;
  private readonly setTimer: (fn: () => void, ms: number) => unknown;
  private readonly clearTimer: (h: unknown) => void;

  constructor(private readonly d: SendDeps) {
    this.now = d.now ?? Date.now;
    this.setTimer = d.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    this.clearTimer = d.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  }

  /** The one write path: refused while closed; a tx stream row on success. */
  writeBytes(bytes: Uint8Array, onSuccess: () => void, onFailure: (err: unknown) => void): void {
    if (!this.d.isOpen()) {
      this.d.toastWarning('toast.connectFirst');
      return;
    }
    this.d.write(bytes).then(
      () => {
        this.d.streamTx?.(bytes, this.now());
        onSuccess();
      },
      onFailure,
    );
  }

  private build(input: string, opts: SendOptions): SendData | null | 'failed' {
    try {
      return buildSendData(input, opts);
    } catch (err) {
      this.d.toastSendFailed(errorMessage(err));
      return 'failed';
    }
  }

  private sendBuilt(data: SendData, line: ((d: SendData) => string) | null): void {
    this.writeBytes(
      data.bytes,
      () => {
        this.d.addTx(data.bytes.length);
        if (line) this.d.writeSendLine(line(data));
      },
      (err) => this.d.writeSystemLine(`${this.d.label('sys.txError')} ${errorMessage(err)}\n`),
    );
  }

  /** The send button and shortcut. */
  sendNow(): void {
    if (!this.d.isOpen()) {
      this.d.toastWarning('toast.connectFirst');
      return;
    }
    if (this.d.autoChecked()) {
      if (this.autoSending) this.stopAutoSend(true);
      else this.startAutoSend();
      return;
    }
    const opts = this.d.options();
    const data = this.build(this.d.input(), opts);
    if (data === null || data === 'failed') return;
    const body = (x: SendData) => (x.hex ? toHex(x.bytes) : x.text);
    this.sendBuilt(data, opts.echoTx ? (x) => `${this.d.label('sys.tx')} ${body(x)}\n` : null);
  }

  /** Preset n (0..9): its own hex flag; its TX line is always written. */
  sendPreset(index: number, preset: { data: string; hex: boolean }): void {
    if (!this.d.isOpen()) {
      this.d.toastWarning('toast.connectFirst');
      return;
    }
    const data = this.build(preset.data, { ...this.d.options(), hex: preset.hex });
    if (data === null || data === 'failed') return;
    this.sendBuilt(data, (x) => `${this.d.presetLabel(index + 1)} ${x.hex ? toHex(x.bytes) : x.text}\n`);
  }

  /** The "Auto send" box was ticked or cleared. */
  autoToggled(on: boolean): void {
    if (!on) {
      this.stopAutoSend(false);
      return;
    }
    this.stopAutoSend(true);
    if (!this.d.isOpen()) {
      this.d.toastWarning('toast.connectFirst');
      this.d.setAutoChecked(false);
      return;
    }
    this.startAutoSend();
  }

  startAutoSend(): void {
    this.cancelRestart();
    const opts = this.d.options();
    const data = this.build(this.d.input(), opts);
    if (data === null || data === 'failed') {
      if (data === null) this.d.toastWarning('toast.sendEmpty');
      this.stopAutoSend(false);
      this.d.setAutoChecked(false);
      return;
    }
    this.unsubscribe ??= this.d.onAuto((ev) => this.onAutoEvent(ev));
    const id = ++this.runId;
    this.autoSending = true;
    this.d.setAutoSending(true);
    const interval = this.d.interval();
    this.runs.set(id, { bytes: data.bytes, text: data.text, hex: data.hex, interval });
    this.d.autoStart(data.bytes, interval, id).catch((err) => {
      this.runs.delete(id);
      if (id !== this.runId) return;
      this.setStopped();
      this.d.writeSystemLine(`${this.d.label('sys.txError')} ${errorMessage(err)}\n`);
    });
  }

  stopAutoSend(keepBox: boolean): void {
    this.cancelRestart();
    if (!this.autoSending) {
      if (!keepBox) this.d.setAutoChecked(false);
      return;
    }
    this.runId++;
    this.autoSending = false;
    this.d.setAutoSending(false);
    if (!keepBox) this.d.setAutoChecked(false);
    this.d.autoStop().catch((err) => console.warn('[send] auto-send stop failed:', err));
  }

  /** An edit that changes the bytes: restart 300 ms after the last one. */
  inputChanged(): void {
    if (!this.autoSending) return;
    this.cancelRestart();
    this.restartTimer = this.setTimer(() => {
      this.restartTimer = null;
      if (this.autoSending) this.startAutoSend();
    }, RESTART_DELAY_MS);
  }

  /** A committed interval restarts a running auto-send at once. */
  intervalCommitted(): void {
    if (this.autoSending) this.startAutoSend();
  }

  onAutoEvent(ev: AutoSendEvent): void {
    const run = this.runs.get(ev.id);
    if (!run) return;
    if (ev.sends > 0) {
      this.d.addTx(ev.bytes);
      const at = run.interval >= 50 && ev.at > 0 ? ev.at : this.now();
      if (this.d.streamTx) {
        const rows = Math.min(ev.sends, MAX_ROWS_PER_EVENT);
        for (let i = 0; i < rows; i++) this.d.streamTx(run.bytes, at);
      }
      if (this.d.options().echoTx) {
        const body = run.hex ? toHex(run.bytes) : run.text;
        const count = ev.sends > 1 ? `${body.endsWith(' ') ? '' : ' '}×${ev.sends}` : '';
        this.d.writeSendLine(`${this.d.label('sys.tx')} ${body}${count}\n`, at);
      }
    }
    if (ev.stopped) {
      this.runs.delete(ev.id);
      if (ev.id === this.runId && this.autoSending) this.setStopped();
      if (ev.error) this.d.writeSystemLine(`${this.d.label('sys.txError')} ${ev.error.message}\n`);
    }
  }

  private setStopped(): void {
    this.cancelRestart();
    this.autoSending = false;
    this.d.setAutoSending(false);
    this.d.setAutoChecked(false);
  }

  private cancelRestart(): void {
    if (this.restartTimer !== null) this.clearTimer(this.restartTimer);
    this.restartTimer = null;
  }
}
