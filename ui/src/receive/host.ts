// What the terminal panels need from the rest of the page: the core bridge's
// serial group, toasts, texts, traffic counters, saving and the chart's
// protocol. The panels reach these only through `host` (built by the
// composition root and handed out through context), which keeps their logic
// testable with fakes.

import type { AutoSendEvent, CoreBridge } from '../bridge/coreBridge';
import type { InterfaceError } from '../bridge/errors';
import type { ToastKind } from '../bridge/toast';
import { translate } from '../i18n/locale';
import {
  isWaveProtocol,
  type BleDevice,
  type FrameRule,
  type ModemLines,
  type PortRecord,
  type ReceiveItem,
  type ReconnectingEvent,
  type SerialConfig,
  type WaveProtocol,
} from '../bridge/types';

export type { ModemLines, ToastKind };

export interface SerialBridge {
  list(): Promise<PortRecord[]>;
  bleScan(ms: number): Promise<BleDevice[]>;
  open(path: string, config: SerialConfig): Promise<void>;
  close(): Promise<void>;
  write(bytes: Uint8Array): Promise<void>;
  autoStart(bytes: Uint8Array, intervalMs: number, id: number): Promise<void>;
  autoStop(): Promise<void>;
  set(lines: { dtr?: boolean; rts?: boolean }): Promise<void>;
  get(): Promise<ModemLines>;
  /** Fire and forget: a failure only matters to the next open. */
  configureFraming(timeoutMs: number, rule: FrameRule, generation: number): void;
  onData(handler: (bytes: Uint8Array, item: ReceiveItem) => void): () => void;
  onError(handler: (err: InterfaceError) => void): () => void;
  onClose(handler: (payload: unknown) => void): () => void;
  onReconnecting(handler: (ev: ReconnectingEvent) => void): () => void;
  onReconnected(handler: (ev: { path: string }) => void): () => void;
  /** Received bytes the host could not deliver because the page fell behind. */
  onOverrun(handler: (bytes: number) => void): () => void;
  onAuto(handler: (ev: AutoSendEvent) => void): () => void;
}

export interface Totals {
  tx: number;
  rx: number;
  frames: number;
}

export interface TerminalHost {
  serial: SerialBridge;
  showToast(text: string, kind?: ToastKind): void;
  /** Text of a key in the current language with {0}-style arguments. */
  translate(key: string, fallback?: string, ...args: unknown[]): string;
  counters: {
    addTx(n: number): void;
    addRx(n: number): void;
    addFrames(n: number): void;
    reset(): void;
    get(): Totals;
    onChange(fn: (totals: Totals) => void): () => void;
  };
  /** Offers UTF-8 text through the save dialog; true when saved. */
  saveText(content: string, fileName: string): Promise<boolean>;
  /** The chart's waveform protocol ("auto", "firewater", "json", "justfloat"). */
  chartProtocol(): WaveProtocol;
  setChartProtocol(mode: WaveProtocol): void;
}

/** What the host needs from the page: the bridge, the counters and the chart's protocol. */
export interface TerminalHostDeps {
  bridge: Pick<CoreBridge, 'serial' | 'wave' | 'dialog'>;
  counters: TerminalHost['counters'];
  showToast(text: string, kind: ToastKind): void;
  translate(key: string, fallback?: string, ...args: unknown[]): string;
  /** Subscribes to the chart's waveform protocol; the chart's state owns it. */
  chartProtocol(listener: (mode: string) => void): () => void;
  /** Asks the chart to change the protocol. */
  setChartProtocol(mode: WaveProtocol): Promise<unknown>;
}

export interface PageTerminalHost extends TerminalHost {
  /** Takes the chart's protocol from the core's waveform store (start of the page). */
  syncChartProtocol(): Promise<WaveProtocol>;
}

export function createTerminalHost(deps: TerminalHostDeps): PageTerminalHost {
  // This copy follows the chart's protocol (and changes made here take effect
  // at once, before the core has answered).
  let protocol: WaveProtocol = 'auto';
  deps.chartProtocol((mode) => {
    if (isWaveProtocol(mode)) protocol = mode;
  });
  return {
    serial: deps.bridge.serial,
    showToast: (text, kind = 'info') => deps.showToast(text, kind),
    translate: (key, fallback, ...args) => deps.translate(key, fallback ?? key, ...args),
    counters: deps.counters,
    saveText: (content, fileName) => deps.bridge.dialog.saveText(content, fileName),
    chartProtocol: () => protocol,
    // One protocol for the receive settings, Tail framing and the chart.
    setChartProtocol: (mode) => {
      protocol = mode;
      deps.setChartProtocol(mode).catch((err: unknown) => console.warn('[framing] protocol change failed:', err));
    },
    async syncChartProtocol() {
      try {
        const summary = await deps.bridge.wave.summary();
        if (isWaveProtocol(summary.protocol)) protocol = summary.protocol;
      } catch (err) {
        console.warn('[framing] reading the waveform protocol failed:', err);
      }
      return protocol;
    },
  };
}

/** Text of a key in the current language with {0}-style arguments. */
export const t = (key: string, fallback?: string, ...args: unknown[]) => translate(key, fallback ?? key, ...args);
