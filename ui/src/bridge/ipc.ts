// The lowest layer between the page and the core: a page's `PageIpc` gives
// `invoke(cmd, args)` and `listen(event, handler)` over one of three adapters
// chosen when it is built:
//   native     the desktop host's WebKit message handler (events are pushed
//              in by the host calling window.__tidewireEvent)
//   websocket  `tidewire serve`: JSON messages on ws://HOST/ipc; every
//              received-data message carries a `seq`, which the page
//              acknowledges ({"ack": seq}) once its listeners have run, so
//              the host sends data only as fast as the page takes it. The
//              page asks for received data in the compact binary form
//              (dataWire.ts), decoded here and nowhere else
//   stub       no core at all (a plain browser or the Vite dev server);
//              answers come from registered stub handlers
// Every call settles: an unknown command rejects, a lost connection rejects
// the calls it carried.

import { COMPACT_DATA_QUERY, decodeDataMessage, desktopEventHandler } from './dataWire';

export type EventHandler = (payload: unknown) => void;
export type Unlisten = () => void;

export interface IpcAdapter {
  readonly kind: 'native' | 'websocket' | 'stub';
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
}

export type StubHandler = (args: Record<string, unknown>) => unknown;

/** Hands one event from the host to the page's listeners. */
export type EventDispatch = (event: string, payload: unknown) => void;

/** The page's event listeners, by event name. */
export class EventListeners {
  private readonly byEvent = new Map<string, Set<EventHandler>>();

  /** Registers a listener; the same function may be registered twice and is then removed once per cancel. */
  add(event: string, handler: EventHandler): Unlisten {
    let set = this.byEvent.get(event);
    if (!set) {
      set = new Set();
      this.byEvent.set(event, set);
    }
    const entry: EventHandler = (payload) => handler(payload);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  /** Delivers one event to its listeners; a failing listener does not stop the others. */
  dispatch(event: string, payload: unknown): void {
    const set = this.byEvent.get(event);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler(payload);
      } catch (err) {
        console.error(`[ipc] listener for ${event} failed:`, err);
      }
    }
  }
}

interface NativeHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, NativeHandler | undefined> };
    __tidewireEvent?: (event: string, payload: unknown) => void;
  }
}

export class NativeAdapter implements IpcAdapter {
  readonly kind = 'native';
  constructor(
    private readonly handler: NativeHandler,
    dispatch: EventDispatch,
  ) {
    window.__tidewireEvent = desktopEventHandler(dispatch);
  }
  async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    // The host answers {ok: value} or {err: error}.
    const answer = (await this.handler.postMessage({ cmd, args })) as { ok?: unknown; err?: unknown } | undefined;
    if (answer && 'err' in answer) throw answer.err;
    return answer?.ok ?? null;
  }
}

interface Pending {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

export class WebSocketAdapter implements IpcAdapter {
  readonly kind = 'websocket';
  private socket: WebSocket | null = null;
  private opened: Promise<WebSocket> | null = null;
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  private retryMs = 250;

  constructor(
    private readonly url: string,
    private readonly dispatch: EventDispatch,
  ) {
    void this.connect().catch(() => undefined);
  }

  private connect(): Promise<WebSocket> {
    if (this.opened) return this.opened;
    this.opened = new Promise<WebSocket>((resolve, reject) => {
      const socket = new WebSocket(this.url);
      socket.binaryType = 'arraybuffer';
      socket.onopen = () => {
        this.socket = socket;
        this.retryMs = 250;
        resolve(socket);
      };
      socket.onmessage = (ev) => this.onMessage(socket, ev.data);
      socket.onerror = () => reject(new Error('connection to the core failed'));
      socket.onclose = () => {
        this.socket = null;
        this.opened = null;
        reject(new Error('connection to the core failed'));
        for (const p of this.pending.values()) p.reject(new Error('connection to the core was lost'));
        this.pending.clear();
        // Reconnect so that events resume; the core keeps its session.
        setTimeout(() => void this.connect().catch(() => undefined), this.retryMs);
        this.retryMs = Math.min(this.retryMs * 2, 4000);
      };
    });
    return this.opened;
  }

  private onMessage(socket: WebSocket, data: unknown): void {
    if (data instanceof ArrayBuffer) {
      const msg = decodeDataMessage(data);
      if (msg.error) console.error(`[ipc] ${msg.error}`);
      else this.dispatch(msg.event, msg.payload);
      if (msg.seq !== null) acknowledge(socket, msg.seq);
      return;
    }
    if (typeof data !== 'string') return;
    let msg: { id?: number; ok?: unknown; err?: unknown; event?: string; payload?: unknown; seq?: unknown };
    try {
      msg = JSON.parse(data);
    } catch {
      return;
    }
    if (typeof msg.event === 'string') {
      if (msg.event === 'host:download') startDownload(msg.payload);
      else this.dispatch(msg.event, msg.payload ?? null);
      if (typeof msg.seq === 'number') acknowledge(socket, msg.seq);
      return;
    }
    if (typeof msg.id !== 'number') return;
    const p = this.pending.get(msg.id);
    if (!p) return;
    this.pending.delete(msg.id);
    if ('err' in msg) p.reject(msg.err);
    else p.resolve(msg.ok ?? null);
  }

  async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const socket = this.socket ?? (await this.connect());
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      try {
        socket.send(JSON.stringify({ id, cmd, args }));
      } catch (err) {
        this.pending.delete(id);
        reject(err);
      }
    });
  }
}

/** Tells the host that the listeners of data message `seq` have run. */
function acknowledge(socket: WebSocket, seq: number): void {
  if (socket.readyState !== WebSocket.OPEN) return;
  try {
    socket.send(JSON.stringify({ ack: seq }));
  } catch (err) {
    console.warn('[ipc] acknowledgement failed:', err);
  }
}

/** The serve host saves files by offering them to the browser as downloads. */
function startDownload(payload: unknown): void {
  const p = payload as { url?: unknown; filename?: unknown } | null;
  if (!p || typeof p.url !== 'string' || !p.url.startsWith('/download/')) return;
  const a = document.createElement('a');
  a.href = p.url;
  a.download = typeof p.filename === 'string' ? p.filename : '';
  document.body.appendChild(a);
  a.click();
  a.remove();
}

export class StubAdapter implements IpcAdapter {
  readonly kind = 'stub';
  private readonly handlers = new Map<string, StubHandler>();
  register(cmd: string, handler: StubHandler): void {
    this.handlers.set(cmd, handler);
  }
  async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const handler = this.handlers.get(cmd);
    if (!handler) throw `Command ${cmd} not found`;
    return handler(args);
  }
}

/** Picks the adapter for this page: native host, serve host, or stubs; events go to `dispatch`. */
export function chooseAdapter(dispatch: EventDispatch): IpcAdapter {
  const native = typeof window !== 'undefined' ? window.webkit?.messageHandlers?.tidewire : undefined;
  if (native) return new NativeAdapter(native, dispatch);
  if (typeof location !== 'undefined' && /^https?:$/.test(location.protocol) && !import.meta.env?.DEV) {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    const token = new URLSearchParams(location.search).get('token');
    const query = `?${COMPACT_DATA_QUERY}${token ? `&token=${encodeURIComponent(token)}` : ''}`;
    return new WebSocketAdapter(`${scheme}//${location.host}/ipc${query}`, dispatch);
  }
  return new StubAdapter();
}

/** One page's IPC: its adapter and its listeners. A page builds one at start and hands it to its bridge. */
export class PageIpc {
  readonly listeners = new EventListeners();
  readonly adapter: IpcAdapter;

  /** `makeAdapter` gets the function that delivers the host's events to this page's listeners. */
  constructor(makeAdapter: (dispatch: EventDispatch) => IpcAdapter = chooseAdapter) {
    this.adapter = makeAdapter((event, payload) => this.listeners.dispatch(event, payload));
  }

  invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    return this.adapter.invoke(cmd, args) as Promise<T>;
  }

  /** Registers a listener; resolves once it is in place, to its cancel function. */
  async listen(event: string, handler: EventHandler): Promise<Unlisten> {
    return this.listeners.add(event, handler);
  }
}
