// Runs the active frame script on received bytes in a context of its own.
// The page never waits for the context: every message is answered within
// 200 ms or the runner fails, and a failure gives every byte not yet framed
// back as frames, so nothing is lost. Answers are matched to the oldest
// message sent; answers of a replaced context never reach the runner.
import { contextSource } from './contextSource';
import { randomToken, type ContextFactory, type ScriptContext } from './context';

export const ANSWER_TIMEOUT_MS = 200;
/** Loading the code may take longer than one answer (the thread has to start). */
export const LOAD_TIMEOUT_MS = 1000;
export const QUEUE_LIMIT_BYTES = 4 * 1024 * 1024;

export interface ScriptFailure {
  /** The context's error text; null for a timeout or the queue limit. */
  message: string | null;
  line: number;
  column: number;
}

type Queued = { kind: 'feed'; data: Uint8Array } | { kind: 'flush' };

export interface LiveRunnerDeps {
  createContext: ContextFactory;
  /** Complete frames, in order. */
  framesOut(frames: Uint8Array[]): void;
  failed(failure: ScriptFailure): void;
  token?: () => string;
  setTimeout?: (fn: () => void, ms: number) => unknown;
  clearTimeout?: (h: unknown) => void;
}

const EMPTY = new Uint8Array(0);

function concat(parts: Uint8Array[]): Uint8Array {
  if (parts.length === 1) return parts[0];
  let n = 0;
  for (const p of parts) n += p.length;
  const out = new Uint8Array(n);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

function isBytes(v: unknown): v is Uint8Array {
  return v instanceof Uint8Array;
}

export class LiveRunner {
  code = '';
  failure: ScriptFailure | null = null;
  private ctx: ScriptContext | null = null;
  private token = '';
  private ready = false;
  private queue: Queued[] = [];
  private queuedBytes = 0;
  private tail: Uint8Array = EMPTY;
  private watchdog: unknown = null;
  private renewing = false;
  private held: Queued[] = [];
  private readonly setTimer: (fn: () => void, ms: number) => unknown;
  private readonly clearTimer: (h: unknown) => void;

  constructor(private readonly deps: LiveRunnerDeps) {
    this.setTimer = deps.setTimeout ?? ((fn, ms) => setTimeout(fn, ms));
    this.clearTimer = deps.clearTimeout ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  }

  get active(): boolean {
    return this.ctx !== null && this.failure === null;
  }

  /** Bytes sent and not yet answered. */
  get queued(): number {
    return this.queuedBytes;
  }

  setCode(code: string): void {
    if (code === this.code && (this.ctx !== null || this.failure !== null)) return;
    this.finish();
    if (code === '') return;
    this.code = code;
    this.failure = null;
    this.createContext();
  }

  feed(bytes: Uint8Array): void {
    if (!this.active || bytes.length === 0) return;
    const block: Queued = { kind: 'feed', data: bytes.slice() };
    if (this.renewing) this.held.push(block);
    else this.send(block);
  }

  flush(): void {
    if (!this.active) return;
    if (this.renewing) this.held.push({ kind: 'flush' });
    else this.send({ kind: 'flush' });
  }

  /** A fresh context with the same code, once every outstanding message is answered. */
  renew(): void {
    if (!this.active) return;
    if (this.queue.length > 0) this.renewing = true;
    else this.doRenew();
  }

  /** Everything not yet framed becomes frames; the context stops and the code is forgotten. */
  finish(): void {
    const blocks = this.takeEverything();
    this.stopContext();
    this.code = '';
    this.failure = null;
    if (blocks.length > 0) this.deps.framesOut(blocks);
  }

  /** Everything not yet framed is discarded; a fresh context starts (the receive view was cleared). */
  reset(): void {
    this.takeEverything();
    this.stopContext();
    if (this.code !== '' && this.failure === null) this.createContext();
  }

  restart(code: string): void {
    this.finish();
    this.setCode(code);
  }

  private createContext(): void {
    const token = (this.deps.token ?? randomToken)();
    this.token = token;
    this.ready = false;
    const source = contextSource(this.code, token);
    const ctx: ScriptContext = this.deps.createContext(source, {
      message: (data) => {
        if (ctx === this.ctx) this.onMessage(data);
      },
      error: (message, line, column) => {
        if (ctx === this.ctx) this.fail({ message, line, column });
      },
    });
    this.ctx = ctx;
    this.startTimer(LOAD_TIMEOUT_MS);
  }

  private stopContext(): void {
    this.stopTimer();
    this.ctx?.stop();
    this.ctx = null;
    this.ready = false;
    this.renewing = false;
  }

  private send(message: Queued): void {
    this.queue.push(message);
    if (message.kind === 'feed') {
      this.queuedBytes += message.data.length;
      if (this.queuedBytes > QUEUE_LIMIT_BYTES) {
        this.fail({ message: null, line: 0, column: 0 });
        return;
      }
      this.ctx!.post({ type: 'feed', data: message.data });
    } else this.ctx!.post({ type: 'flush' });
    if (this.ready && this.watchdog === null) this.startTimer(ANSWER_TIMEOUT_MS);
  }

  private startTimer(ms: number): void {
    this.stopTimer();
    this.watchdog = this.setTimer(() => {
      this.watchdog = null;
      this.fail({ message: null, line: 0, column: 0 });
    }, ms);
  }

  private stopTimer(): void {
    if (this.watchdog !== null) this.clearTimer(this.watchdog);
    this.watchdog = null;
  }

  private onMessage(data: unknown): void {
    if (typeof data !== 'object' || data === null) return;
    const m = data as Record<string, unknown>;
    if (m.token !== this.token) return;
    switch (m.type) {
      case 'ready':
        if (this.ready) return;
        this.ready = true;
        this.stopTimer();
        if (this.queue.length > 0) this.startTimer(ANSWER_TIMEOUT_MS);
        return;
      case 'error':
        this.fail({ message: String(m.message ?? ''), line: Number(m.line) || 0, column: Number(m.column) || 0 });
        return;
      case 'frames':
        this.onFrames(m);
        return;
      case 'rest':
        this.onRest(m);
        return;
    }
  }

  private onFrames(m: Record<string, unknown>): void {
    const head = this.queue[0];
    if (!this.ready || head?.kind !== 'feed') return;
    const frames = Array.isArray(m.frames) ? m.frames.filter(isBytes) : [];
    const pending = Math.max(0, Math.trunc(Number(m.pending) || 0));
    this.queue.shift();
    this.queuedBytes -= head.data.length;
    const joined = this.tail.length > 0 ? concat([this.tail, head.data]) : head.data;
    this.tail = pending === 0 ? EMPTY : joined.slice(Math.max(0, joined.length - pending));
    this.answered();
    if (frames.length > 0) this.deps.framesOut(frames);
  }

  private onRest(m: Record<string, unknown>): void {
    const head = this.queue[0];
    if (!this.ready || head?.kind !== 'flush') return;
    this.queue.shift();
    this.tail = EMPTY;
    const rest = isBytes(m.data) ? m.data : EMPTY;
    this.answered();
    if (rest.length > 0) this.deps.framesOut([rest]);
  }

  private answered(): void {
    this.stopTimer();
    if (this.queue.length > 0) this.startTimer(ANSWER_TIMEOUT_MS);
    else if (this.renewing) this.doRenew();
  }

  private doRenew(): void {
    const held = this.held;
    this.held = [];
    this.stopContext();
    this.tail = EMPTY;
    this.createContext();
    for (const m of held) {
      if (!this.active) {
        this.held.push(m);
        continue;
      }
      this.send(m);
    }
    // A failure while replaying already took what it had; give back the rest.
    if (this.held.length > 0 && !this.active) this.deps.framesOut(this.takeEverything());
  }

  /** The tail copy, queued and held blocks joined and cut at every flush; empty blocks dropped. */
  private takeEverything(): Uint8Array[] {
    const blocks: Uint8Array[] = [];
    let current: Uint8Array[] = this.tail.length > 0 ? [this.tail] : [];
    const cut = () => {
      const block = concat(current);
      if (block.length > 0) blocks.push(block);
      current = [];
    };
    for (const m of [...this.queue, ...this.held]) {
      if (m.kind === 'flush') cut();
      else current.push(m.data);
    }
    cut();
    this.tail = EMPTY;
    this.queue = [];
    this.queuedBytes = 0;
    this.held = [];
    return blocks;
  }

  private fail(failure: ScriptFailure): void {
    const blocks = this.takeEverything();
    this.stopContext();
    this.failure = failure;
    if (blocks.length > 0) this.deps.framesOut(blocks);
    this.deps.failed(failure);
  }
}
