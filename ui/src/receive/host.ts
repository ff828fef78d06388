// What the terminal panels need from the rest of the page: the core bridge's
// serial group, toasts, texts, traffic counters, saving and the chart's
// protocol. The panels reach these only through `host`, which keeps their
// logic testable with fakes.

import { chartActions, chartState } from '../chart';
import { bridge, showToast, trafficCounters, type AutoSendEvent, type InterfaceError, type ToastKind } from '../bridge';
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

// The chart's state owns the protocol; this copy follows it (and changes made
// here take effect at once, before the core has answered).
let protocol: WaveProtocol = 'auto';
chartState.subscribe((snapshot) => {
  const mode = snapshot.summary.protocol;
  if (isWaveProtocol(mode)) protocol = mode;
});

function currentProtocol(): WaveProtocol {
  return protocol;
}

/** Takes the chart's protocol from the core's waveform store (start of the page). */
export async function syncChartProtocol(): Promise<WaveProtocol> {
  try {
    const summary = await bridge.wave.summary();
    if (isWaveProtocol(summary.protocol)) protocol = summary.protocol;
  } catch (err) {
    console.warn('[framing] reading the waveform protocol failed:', err);
  }
  return protocol;
}

export const host: TerminalHost = {
  serial: bridge.serial,
  showToast: (text, kind = 'info') => showToast(text, kind),
  translate: (key, fallback, ...args) => translate(key, fallback ?? key, ...args),
  counters: trafficCounters,
  saveText: (content, fileName) => bridge.dialog.saveText(content, fileName),
  chartProtocol: currentProtocol,
  // One protocol for the receive settings, Tail framing and the chart: the chart's state owns it.
  setChartProtocol: (mode) => {
    protocol = mode;
    chartActions.protocol(mode).catch((err: unknown) => console.warn('[framing] protocol change failed:', err));
  },
};

export const t = (key: string, fallback?: string, ...args: unknown[]) => host.translate(key, fallback, ...args);
