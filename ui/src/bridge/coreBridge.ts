// CoreBridge: the one object through which the interface reaches the core.
// It maps core errors to localised interface errors, runs connection
// commands strictly in call order, lets a close or stop overtake writes and
// auto-send starts that have not run yet (generation counters), and makes sure
// listeners are registered and receive framing is configured before a port
// opens. Outside a host (no core) every member answers from its stub.
import type { InterfaceError } from './errors';
import { closedError, linkKindOf, toInterfaceError, type LinkKind } from './errors';
import { WindowControls } from './windowControls';
import { UpdateClient } from './update';
import type {
  CaptureFormat,
  CaptureStatus,
  ReconnectingEvent,
  BleDevice,
  ChannelSummary,
  FrameRule,
  LineLevels,
  ModemLines,
  PortRecord,
  ReceiveItem,
  SerialConfig,
  SplashColors,
  WaveHealth,
  WaveSummary,
  WaveView,
} from './types';
import {
  decodeTimedCursor,
  decodeViewAnswer,
  decodeWindowStats,
  type ChartViewRequest,
  type TimedCursor,
  type ViewAnswer,
  type WindowStats,
} from './viewExtras';

export type Unsubscribe = () => void;

/** What the bridge needs from the layer below (ipc.ts in the page, a fake in tests). */
export interface BridgeIpc {
  /** False when there is no core behind the page: members answer from stubs. */
  readonly inShell: boolean;
  /** True when a native desktop window hosts the page (window operations exist). */
  readonly native?: boolean;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

export interface AutoSendEvent {
  id: number;
  sends: number;
  bytes: number;
  at: number;
  stopped: boolean;
  error: InterfaceError | null;
}

/** This build's version (from the project version, set at build time). */
export const APP_VERSION = __TIDEWIRE_VERSION__;

const noop = (): void => undefined;

function emptySummary(): WaveSummary {
  return { generation: 0, revision: 0, protocol: 'auto', detected: null, paused: false, channels: [] };
}

function bytesOf(data: unknown): Uint8Array {
  if (data instanceof Uint8Array) return data;
  if (Array.isArray(data)) {
    // A plain indexed copy: Uint8Array.from goes through the iterator protocol, several times slower on large arrays.
    const out = new Uint8Array(data.length);
    for (let i = 0; i < data.length; i++) out[i] = data[i] as number;
    return out;
  }
  return new Uint8Array(0);
}

export class CoreBridge {
  private writeGeneration = 0;
  private autoGeneration = 0;
  private queue: Promise<void> = Promise.resolve();
  private readonly pending = new Set<Promise<void>>();
  private lastFraming: Promise<unknown> = Promise.resolve();
  private lastAutoStart: Promise<unknown> = Promise.resolve();
  private lastAutoStop: Promise<unknown> = Promise.resolve();
  private localSummary: WaveSummary = emptySummary();
  /** The kind of the link opened last: its failures are named for it. */
  private link: LinkKind = 'serial';

  readonly serial;
  readonly wave;
  readonly theme;
  readonly dialog;
  readonly windowControls: WindowControls;
  readonly platform;
  readonly app;
  readonly capture;
  readonly splash;
  private readonly updates: UpdateClient;

  constructor(private readonly ipc: BridgeIpc) {
    const call = <T>(cmd: string, args?: Record<string, unknown>) => this.call<T>(cmd, args);
    const inShell = ipc.inShell;

    this.serial = {
      list: (): Promise<PortRecord[]> => (inShell ? call<PortRecord[]>('serial_list') : Promise.resolve([])),
      bleScan: (ms: number): Promise<BleDevice[]> => (inShell ? call<BleDevice[]>('ble_scan', { ms }) : Promise.resolve([])),
      open: (path: string, config: SerialConfig) => this.open(path, config),
      close: () => this.close(),
      write: (bytes: Uint8Array | readonly number[]) => this.write(bytes),
      autoStart: (bytes: Uint8Array | readonly number[], intervalMs: number, id: number) => this.autoStart(bytes, intervalMs, id),
      autoStop: () => this.autoStop(),
      set: (levels: LineLevels) => this.setLines(levels),
      get: (): Promise<ModemLines> => (inShell ? call<ModemLines>('serial_get') : Promise.resolve({ cts: null, dsr: null, ri: null, dcd: null })),
      configureFraming: (timeoutMs: number, rule: FrameRule, generation: number) => this.configureFraming(timeoutMs, rule, generation),
      onData: (handler: (bytes: Uint8Array, item: ReceiveItem) => void): Unsubscribe =>
        this.subscribe('serial:data', (payload) => {
          if (!Array.isArray(payload)) return;
          for (const item of payload as ReceiveItem[]) handler(bytesOf(item?.data), item);
        }),
      onError: (handler: (error: InterfaceError) => void): Unsubscribe =>
        this.subscribe('serial:error', (payload) => handler(toInterfaceError(payload, this.link))),
      onClose: (handler: (payload: unknown) => void): Unsubscribe => this.subscribe('serial:close', handler),
      /** Whether the core retries a link that failed by itself. */
      reconnect: (enabled: boolean): Promise<void> => (inShell ? call<void>('serial_reconnect', { enabled }) : Promise.resolve()),
      onReconnecting: (handler: (event: ReconnectingEvent) => void): Unsubscribe =>
        this.subscribe('serial:reconnecting', (payload) => {
          const p = (payload ?? {}) as Partial<ReconnectingEvent>;
          handler({ attempt: Number(p.attempt ?? 0), delayMs: Number(p.delayMs ?? 0) });
        }),
      onReconnected: (handler: (event: { path: string }) => void): Unsubscribe =>
        this.subscribe('serial:reconnected', (payload) => {
          handler({ path: String((payload as { path?: unknown } | null)?.path ?? '') });
        }),
      // Received bytes the host dropped because the page fell behind (`serial:overrun`).
      onOverrun: (handler: (bytes: number) => void): Unsubscribe =>
        this.subscribe('serial:overrun', (payload) => {
          const bytes = Number((payload as { bytes?: unknown } | null)?.bytes);
          if (Number.isSafeInteger(bytes) && bytes > 0) handler(bytes);
        }),
      onAuto: (handler: (event: AutoSendEvent) => void): Unsubscribe =>
        this.subscribe('serial:auto', (payload) => {
          const p = (payload ?? {}) as Partial<AutoSendEvent> & { error?: unknown };
          handler({
            id: Number(p.id ?? 0),
            sends: Number(p.sends ?? 0),
            bytes: Number(p.bytes ?? 0),
            at: Number(p.at ?? 0),
            stopped: p.stopped === true,
            error: p.error ? toInterfaceError(p.error, this.link) : null,
          });
        }),
    };

    this.wave = {
      summary: (): Promise<WaveSummary> => (inShell ? call<WaveSummary>('wave_summary') : Promise.resolve(structuredClone(this.localSummary))),
      view: (start: number, end: number, width: number, request: number): Promise<WaveView> =>
        inShell
          ? call<WaveView>('wave_view', { start, end, width, request })
          : Promise.resolve({ generation: 0, revision: 0, request, traces: [], min: null, max: null }),
      /** One round trip: a view as flat arrays and the summary read with it. */
      viewWithSummary: (req: ChartViewRequest): Promise<ViewAnswer> =>
        inShell
          ? call<unknown>('wave_view', { ...req, summary: true, packed: true }).then(decodeViewAnswer)
          : Promise.resolve({
              view: { generation: this.localSummary.generation, revision: 0, request: req.request, traces: [], min: null, max: null },
              summary: structuredClone(this.localSummary),
              timeline: null,
            }),
      protocol: (mode: string): Promise<void> => {
        if (inShell) return call<void>('wave_protocol', { mode });
        this.localSummary.protocol = mode;
        return Promise.resolve();
      },
      pause: (paused: boolean): Promise<void> => {
        if (inShell) return call<void>('wave_pause', { paused });
        this.localSummary.paused = paused;
        return Promise.resolve();
      },
      clear: (): Promise<void> => (inShell ? call<void>('wave_clear') : Promise.resolve()),
      channel: (index: number, channel: ChannelSummary): Promise<void> =>
        inShell ? call<void>('wave_channel', { index, channel }) : Promise.reject(toInterfaceError({ code: 'error.wave.channel', params: { detail: '' } })),
      health: (): Promise<WaveHealth> => (inShell ? call<WaveHealth>('wave_health') : Promise.resolve({ framesPerSecond: 0, frames: 0, droppedFrames: 0 })),
      cursor: (sample: number): Promise<(number | null)[]> => (inShell ? call<(number | null)[]>('wave_cursor', { sample }) : Promise.resolve([])),
      /** The cursor with its arrival time: {sample, time, values}. */
      cursorAt: (sample: number): Promise<TimedCursor> =>
        inShell ? call<unknown>('wave_cursor', { sample, withTime: true }).then(decodeTimedCursor) : Promise.resolve({ sample, time: null, values: [] }),
      /** Statistics of every channel over the samples start..end (`wave_stats`). */
      stats: (start: number, end: number): Promise<WindowStats> =>
        inShell ? call<unknown>('wave_stats', { start, end }).then(decodeWindowStats) : Promise.resolve({ generation: 0, revision: 0, channels: [] }),
      /** With `time`, the file gains a column of seconds since the first sample. */
      csv: (filename: string, time = false): Promise<boolean> =>
        inShell ? call<boolean>('wave_export_csv', time ? { filename, time } : { filename }).then((r) => r === true) : Promise.resolve(false),
      changed: (handler: () => void): Unsubscribe => this.subscribe('wave:changed', () => handler()),
    };

    this.theme = {
      change: (name: string, bg: string, fg: string): Promise<void> => {
        if (!inShell) return Promise.resolve();
        return call<void>('theme_change', { name, bg, fg }).then(noop, (err: InterfaceError) => {
          console.warn('[theme] notify backend failed:', err.message);
        });
      },
    };

    this.dialog = {
      saveBlob: (content: Uint8Array | readonly number[], filename: string): Promise<boolean> =>
        inShell ? call<boolean>('save_binary_file', { filename, content: Array.from(content) }).then((r) => r === true) : Promise.resolve(false),
      // Text goes as text: a full receive history is megabytes, and as a list
      // of byte numbers it would be about four times larger on the wire.
      saveText: (content: string, filename: string): Promise<boolean> =>
        inShell ? call<boolean>('save_text_file', { filename, content }).then((r) => r === true) : Promise.resolve(false),
    };

    this.windowControls = new WindowControls(ipc.native === true ? (cmd) => this.call(cmd) : null, (event, h) =>
      ipc.native === true ? this.subscribe(event, h) : noop,
    );

    const ua = typeof navigator !== 'undefined' ? navigator.userAgent : '';
    this.platform = {
      isWin: /Windows/i.test(ua),
      isMac: /Macintosh|Mac OS X/i.test(ua) && !/iPhone|iPad/i.test(ua),
      version: APP_VERSION,
    };

    this.capture = {
      /** The file to capture into: a save dialog on the desktop, the default folder otherwise; null when cancelled. */
      choosePath: (format: CaptureFormat): Promise<string | null> => (inShell ? call<string | null>('capture_choose_path', { format }) : Promise.resolve(null)),
      start: (path: string | null, format: CaptureFormat): Promise<string> => call<string>('capture_start', { path, format }),
      stop: (): Promise<{ path: string | null; bytes: number }> => (inShell ? call('capture_stop') : Promise.resolve({ path: null, bytes: 0 })),
      status: (): Promise<CaptureStatus> => (inShell ? call<CaptureStatus>('capture_status') : Promise.resolve({ active: false, path: null, bytes: 0 })),
      onError: (handler: (detail: string) => void): Unsubscribe =>
        this.subscribe('capture:error', (payload) => handler(String((payload as { detail?: unknown } | null)?.detail ?? ''))),
    };

    this.splash = {
      /** The splash window's colours: the last theme's background and text. */
      colors: (): Promise<SplashColors> => call<SplashColors>('get_splash_colors'),
      /** Shows the window this page is in. */
      show: (): Promise<void> => call<void>('window_show'),
    };

    this.app = {
      ready: (): Promise<void> =>
        inShell ? call<void>('app_ready').then(noop, (err: InterfaceError) => console.warn('[app] ready failed:', err.message)) : Promise.resolve(),
    };

    this.updates = new UpdateClient(
      inShell,
      (cmd, args) => this.call(cmd, args),
      (event, h) => this.subscribe(event, h),
      ipc.native === true,
    );
  }

  /** Whether a core answers behind the page. */
  get inShell(): boolean {
    return this.ipc.inShell;
  }

  // ---- other forwarded members -------------------------------------------

  /** The application version from the host; this build's own without one. */
  appVersion(): Promise<string> {
    if (!this.ipc.inShell) return Promise.resolve(APP_VERSION);
    return this.call<{ version?: unknown }>('platform_info').then(
      (info) => (typeof info?.version === 'string' && info.version ? info.version : APP_VERSION),
      () => APP_VERSION,
    );
  }

  distribution(): Promise<string> {
    if (!this.ipc.inShell) return Promise.resolve('development');
    return this.call<string>('distribution').then((d) => (typeof d === 'string' && d ? d : 'development'));
  }

  log(level: string, message: string): Promise<void> {
    if (!this.ipc.inShell) return Promise.resolve();
    return this.call<void>('diag_log', { level, message }).then(noop, noop);
  }

  logConfigure(level: string, file: boolean): Promise<void> {
    if (!this.ipc.inShell) return Promise.resolve();
    return this.call<void>('log_configure', { level, file });
  }

  logFile(): Promise<string> {
    if (!this.ipc.inShell) return Promise.resolve('');
    return this.call<string>('log_file').then((p) => (typeof p === 'string' ? p : ''));
  }

  revealLog(): Promise<void> {
    if (!this.ipc.inShell) return Promise.resolve();
    return this.call<void>('log_reveal');
  }

  updateCheck() {
    return this.updates.check();
  }

  updateInstall(progress: (p: { done: number; total: number | null }) => void, installed?: () => void) {
    return this.updates.install(progress, installed);
  }

  openRelease(url: string) {
    return this.updates.openRelease(url);
  }

  /** Asks the core for the stored settings backup (start-up restore). */
  settingsRestore(): Promise<unknown> {
    if (!this.ipc.inShell) return Promise.resolve(null);
    return this.call<unknown>('settings_restore');
  }

  /** Sends a snapshot of the local storage to the core's settings backup. */
  settingsBackup(data: Record<string, string>): Promise<void> {
    if (!this.ipc.inShell) return Promise.resolve();
    return this.call<void>('settings_backup', { data });
  }

  // ---- internals ----------------------------------------------------------

  /** One command; every failure comes back as an interface error. */
  private call<T>(cmd: string, args: Record<string, unknown> = {}, link: LinkKind = 'serial'): Promise<T> {
    let p: Promise<unknown>;
    try {
      p = this.ipc.invoke(cmd, args);
    } catch (err) {
      return Promise.reject(toInterfaceError(err, link));
    }
    return p.then(
      (v) => v as T,
      (err) => {
        throw toInterfaceError(err, link);
      },
    );
  }

  /** Appends a step to the operation queue; a failed step does not block the next. */
  private enqueue<T>(step: () => Promise<T>): Promise<T> {
    const run = this.queue.then(step);
    this.queue = run.then(noop, noop);
    return run;
  }

  private registrationsSettled(): Promise<unknown> {
    return Promise.all([...this.pending]);
  }

  private open(path: string, config: SerialConfig): Promise<void> {
    const copy = { ...config };
    return this.enqueue(async () => {
      if (!this.ipc.inShell) throw toInterfaceError({ code: 'error.serial.missing', params: { detail: '' } });
      await this.registrationsSettled();
      await this.lastFraming;
      this.link = linkKindOf(path);
      await this.call<void>('serial_open', { path, config: copy });
    });
  }

  private close(): Promise<void> {
    this.writeGeneration++;
    this.autoGeneration++;
    return this.enqueue(async () => {
      if (!this.ipc.inShell) return;
      await this.call<void>('serial_close');
    });
  }

  private write(bytes: Uint8Array | readonly number[]): Promise<void> {
    const data = Array.from(bytes);
    const generation = this.writeGeneration;
    return this.enqueue(async () => {
      if (!this.ipc.inShell || generation !== this.writeGeneration) throw closedError(this.link);
      await this.call<void>('serial_write', { data }, this.link);
    });
  }

  private autoStart(bytes: Uint8Array | readonly number[], intervalMs: number, id: number): Promise<void> {
    const data = Array.from(bytes);
    const generation = ++this.autoGeneration;
    return this.enqueue(async () => {
      if (!this.ipc.inShell) return;
      await this.registrationsSettled();
      await this.lastAutoStop;
      if (generation !== this.autoGeneration) throw closedError(this.link);
      const started = this.call<void>('serial_auto_start', { data, intervalMs, id }, this.link);
      this.lastAutoStart = started;
      await started;
    });
  }

  private autoStop(): Promise<void> {
    this.autoGeneration++;
    if (!this.ipc.inShell) return Promise.resolve();
    const previousStop = this.lastAutoStop;
    const previousStart = this.lastAutoStart;
    const stop = (async () => {
      await previousStop;
      await previousStart.catch(noop);
      await this.call<void>('serial_auto_stop');
    })();
    // Kept only for chaining: its failure is the caller's, not the next stop's.
    this.lastAutoStop = stop.catch(noop);
    return stop;
  }

  private setLines(levels: LineLevels): Promise<void> {
    const args: Record<string, unknown> = {};
    for (const key of ['dtr', 'rts', 'brk'] as const) {
      if (typeof levels[key] === 'boolean') args[key] = levels[key];
    }
    return this.enqueue(async () => {
      if (!this.ipc.inShell) throw closedError(this.link);
      await this.call<void>('serial_set', args, this.link);
    });
  }

  private configureFraming(timeoutMs: number, rule: FrameRule, generation: number): void {
    if (!this.ipc.inShell) return;
    const request = this.call<void>('serial_configure_framing', { timeoutMs, rule, generation });
    this.lastFraming = request;
    request.catch((err: InterfaceError) => console.warn('[bridge] framing request failed:', err.message));
  }

  /**
   * Registers a listener. The returned function cancels at once (later events
   * are dropped) and unregisters as soon as the registration has completed.
   */
  private subscribe(event: string, deliver: (payload: unknown) => void): Unsubscribe {
    if (!this.ipc.inShell) return noop;
    let alive = true;
    let unlisten: (() => void) | null = null;
    const registration = this.ipc
      .listen(event, (payload) => {
        if (!alive) return;
        deliver(payload);
      })
      .then(
        (u) => {
          unlisten = u;
          if (!alive) u();
        },
        (err) => {
          console.error(`[bridge] listening to ${event} failed:`, err);
          throw toInterfaceError(err);
        },
      );
    registration.catch(noop);
    this.pending.add(registration);
    return () => {
      if (!alive) return;
      alive = false;
      this.pending.delete(registration);
      if (unlisten) unlisten();
    };
  }
}
