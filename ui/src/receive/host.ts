// What the terminal panels need from the rest of the page: the core bridge's
// serial group, toasts, texts, traffic counters, saving and the chart's
// protocol. Everything the panels call goes through `host`, so that the page
// can hand in the shared workspace services in one place (`setHost`).

import { invoke, listen } from '../bridge/ipc';
import { TERMINAL_TEXTS } from './terminalTexts';
import type { SerialConfig } from '../connection/address';
import type { FrameRule } from '../framing/frameRule';
import type { PortRecord } from '../connection/deviceNames';
import type { BleDevice } from '../connection/bleDevices';
import type { ReceiveItem } from '../framing/frameAssembler';
import type { TailMode } from '../framing/tailFramer';

export interface UiError {
  message: string;
  code?: string;
}

export interface ModemLines {
  cts: boolean | null;
  dsr: boolean | null;
  ri: boolean | null;
  dcd: boolean | null;
}

export interface AutoEvent {
  id: number;
  sends: number;
  bytes: number;
  at: number;
  stopped: boolean;
  error: UiError | null;
}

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
  configureFraming(timeoutMs: number, rule: FrameRule, generation: number): Promise<void>;
  onData(handler: (bytes: Uint8Array, item: ReceiveItem) => void): () => void;
  onError(handler: (err: UiError) => void): () => void;
  onClose(handler: (payload: unknown) => void): () => void;
  onAuto(handler: (ev: AutoEvent) => void): () => void;
}

export type ToastKind = 'info' | 'success' | 'warning' | 'error';

export interface TrafficCounters {
  addTx(n: number): void;
  addRx(n: number): void;
  addFrames(n: number): void;
  reset(): void;
  get(): { tx: number; rx: number; frames: number };
  onChange(fn: (totals: { tx: number; rx: number; frames: number }) => void): () => void;
}

export interface TerminalHost {
  serial: SerialBridge;
  showToast(text: string, kind?: ToastKind): void;
  /** Text of a key in the current language with {0}-style arguments. */
  translate(key: string, fallback?: string, ...args: unknown[]): string;
  counters: TrafficCounters;
  /** Offers UTF-8 text through the save dialog; true when saved. */
  saveText(content: string, fileName: string): Promise<boolean>;
  /** The chart's waveform protocol ("auto", "firewater", "json", "justfloat"). */
  chartProtocol(): TailMode;
  setChartProtocol(mode: TailMode): void;
}

/** An error of any shape as the interface shows it. */
export function toUiError(err: unknown, translate: TerminalHost['translate']): UiError {
  if (err && typeof err === 'object' && 'message' in err && !('code' in err && 'params' in err)) {
    const e = err as { message: unknown; code?: unknown };
    return { message: String(e.message), code: typeof e.code === 'string' ? e.code : undefined };
  }
  if (err && typeof err === 'object' && typeof (err as { code?: unknown }).code === 'string') {
    const e = err as { code: string; params?: { detail?: unknown } };
    const text = translate(e.code, e.code);
    const detail = e.params?.detail;
    return { message: detail !== undefined && detail !== null && detail !== '' ? `${text}: ${String(detail)}` : text, code: e.code };
  }
  return { message: String(err) };
}

export function formatText(template: string, args: readonly unknown[]): string {
  return template.replace(/\{(\d+)\}/g, (_m, i: string) => (args[Number(i)] === undefined ? '' : String(args[Number(i)])));
}

/**
 * Saves text through the core's save routine. Sent as text rather than a
 * list of byte numbers: a full receive history is megabytes, and as numbers
 * it would be about four times larger on the wire.
 */
export async function saveTextFile(content: string, fileName: string): Promise<boolean> {
  return (await invoke('save_text_file', { filename: fileName, content })) === true;
}

// ---- Stand-alone services, used until the page hands in the shared ones ----

let language: 'zh' | 'en' = 'zh';
export function setLanguage(lang: 'zh' | 'en'): void {
  language = lang;
}

function localTranslate(key: string, fallback?: string, ...args: unknown[]): string {
  const pair = TERMINAL_TEXTS[key];
  const text = pair ? pair[language === 'en' ? 1 : 0] : (fallback ?? key);
  return formatText(text, args);
}

function localCounters(): TrafficCounters {
  const totals = { tx: 0, rx: 0, frames: 0 };
  const listeners = new Set<(t: typeof totals) => void>();
  let scheduled = false;
  const changed = () => {
    if (scheduled) return;
    scheduled = true;
    const run = () => {
      scheduled = false;
      for (const fn of listeners) {
        try {
          fn({ ...totals });
        } catch (err) {
          console.error('[stats] subscriber failed:', err);
        }
      }
    };
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(run);
    else setTimeout(run, 16);
  };
  return {
    addTx: (n) => ((totals.tx += n), changed()),
    addRx: (n) => ((totals.rx += n), changed()),
    addFrames: (n) => ((totals.frames += n), changed()),
    reset: () => ((totals.tx = totals.rx = totals.frames = 0), changed()),
    get: () => ({ ...totals }),
    onChange: (fn) => (listeners.add(fn), () => listeners.delete(fn)),
  };
}

function toBytes(data: unknown): Uint8Array {
  if (data instanceof Uint8Array) return data;
  if (Array.isArray(data)) return Uint8Array.from(data as number[]);
  return new Uint8Array(0);
}

/**
 * A direct serial bridge over the ipc layer: one queue for connection steps,
 * write and auto-send generations, listeners in place before an open.
 */
function localSerialBridge(translate: TerminalHost['translate']): SerialBridge {
  let queue: Promise<unknown> = Promise.resolve();
  let writeGen = 0;
  let autoGen = 0;
  let lastFraming: Promise<unknown> = Promise.resolve();
  let lastAutoStart: Promise<unknown> = Promise.resolve();
  let lastAutoStop: Promise<unknown> = Promise.resolve();
  const registrations = new Set<Promise<unknown>>();
  const mapErr = (e: unknown) => toUiError(e, translate);
  const closedError = () => ({ message: translate('error.serial.closed', '串口未连接'), code: 'error.serial.closed' });
  const queued = <T>(step: () => Promise<T>): Promise<T> => {
    const run = queue.then(step, step);
    queue = run.catch(() => undefined);
    return run.catch((e) => {
      throw mapErr(e);
    });
  };
  const registered = () => Promise.all([...registrations]);
  const subscribe = (event: string, deliver: (payload: unknown) => void): (() => void) => {
    let alive = true;
    let unlisten: (() => void) | null = null;
    const reg = listen(event, (p) => {
      if (alive) deliver(p);
    }).then((u) => {
      unlisten = u;
      if (!alive) u();
    });
    registrations.add(reg);
    reg.then(
      () => registrations.delete(reg),
      (err) => console.error(`[bridge] listening to ${event} failed:`, err),
    );
    return () => {
      alive = false;
      registrations.delete(reg);
      unlisten?.();
    };
  };
  return {
    list: () => invoke<PortRecord[]>('serial_list').catch((e) => Promise.reject(mapErr(e))),
    bleScan: (ms) => invoke<BleDevice[]>('ble_scan', { ms }).catch((e) => Promise.reject(mapErr(e))),
    open: (path, config) =>
      queued(async () => {
        await registered();
        await lastFraming;
        await invoke('serial_open', { path, config: { ...config } });
      }),
    close: () => {
      writeGen++;
      autoGen++;
      return queued(async () => void (await invoke('serial_close')));
    },
    write: (bytes) => {
      const data = [...bytes];
      const gen = writeGen;
      return queued(async () => {
        if (gen !== writeGen) throw closedError();
        await invoke('serial_write', { data });
      });
    },
    autoStart: (bytes, intervalMs, id) => {
      const data = [...bytes];
      const gen = ++autoGen;
      return queued(async () => {
        await registered();
        await lastAutoStop;
        if (gen !== autoGen) throw closedError();
        const p = invoke('serial_auto_start', { data, intervalMs, id });
        lastAutoStart = p.catch(() => undefined);
        await p;
      });
    },
    autoStop: () => {
      autoGen++;
      const prevStop = lastAutoStop;
      const prevStart = lastAutoStart;
      const p = (async () => {
        await prevStop;
        await prevStart;
        await invoke('serial_auto_stop');
      })();
      lastAutoStop = p.catch(() => undefined);
      return p.catch((e) => Promise.reject(mapErr(e)));
    },
    set: (lines) => queued(async () => void (await invoke('serial_set', { ...lines }))),
    get: () => invoke<ModemLines>('serial_get').catch((e) => Promise.reject(mapErr(e))),
    configureFraming: (timeoutMs, rule, generation) => {
      const p = invoke('serial_configure_framing', { timeoutMs, rule, generation });
      lastFraming = p;
      p.catch((err) => console.warn('[bridge] framing configuration failed:', err));
      return p.then(() => undefined).catch((e) => Promise.reject(mapErr(e)));
    },
    onData: (handler) =>
      subscribe('serial:data', (payload) => {
        if (!Array.isArray(payload)) return;
        for (const item of payload as ReceiveItem[]) handler(toBytes(item?.data), item);
      }),
    onError: (handler) => subscribe('serial:error', (p) => handler(mapErr(p))),
    onClose: (handler) => subscribe('serial:close', (p) => handler(p)),
    onAuto: (handler) =>
      subscribe('serial:auto', (p) => {
        const ev = p as AutoEvent & { error: unknown };
        handler({ ...ev, error: ev.error ? mapErr(ev.error) : null });
      }),
  };
}

function localHost(): TerminalHost {
  let protocol: TailMode = 'auto';
  const translate = localTranslate;
  return {
    serial: localSerialBridge(translate),
    showToast: (text, kind = 'info') => {
      if (typeof document === 'undefined') return;
      const box = document.createElement('div');
      box.className = `tw-toast tw-toast-${kind}`;
      box.setAttribute('role', 'status');
      box.textContent = text;
      document.body.appendChild(box);
      setTimeout(() => box.remove(), 3300);
    },
    translate,
    counters: localCounters(),
    saveText: (content, fileName) => saveTextFile(content, fileName),
    chartProtocol: () => protocol,
    setChartProtocol: (mode) => {
      protocol = mode;
      void invoke('wave_protocol', { mode }).catch(() => undefined);
    },
  };
}

export let host: TerminalHost = localHost();

/** The page hands in its shared services. */
export function setHost(next: TerminalHost): void {
  host = next;
}

export const t = (key: string, fallback?: string, ...args: unknown[]) => host.translate(key, fallback, ...args);
