// A scriptable stand-in for the layer below the bridge: records every
// command, lets a test hold answers back, and delivers events by hand.
import type { BridgeIpc } from '../../src/bridge/coreBridge';

export interface Deferred<T = unknown> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (r: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every pending promise callback run. */
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}

export class FakeIpc implements BridgeIpc {
  readonly calls: { cmd: string; args: Record<string, unknown> }[] = [];
  /** Answers by command; a function gets the arguments. Unlisted commands answer null. */
  readonly answers = new Map<string, (args: Record<string, unknown>) => unknown>();
  /** Registrations wait for this when set. */
  listenGate: Promise<unknown> | null = null;
  private readonly handlers = new Map<string, Set<(payload: unknown) => void>>();

  constructor(
    readonly inShell = true,
    readonly native = false,
  ) {}

  commands(): string[] {
    return this.calls.map((c) => c.cmd);
  }

  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push({ cmd, args });
    const answer = this.answers.get(cmd);
    try {
      return Promise.resolve(answer ? answer(args) : null);
    } catch (err) {
      return Promise.reject(err);
    }
  }

  async listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    if (this.listenGate) await this.listenGate;
    let set = this.handlers.get(event);
    if (!set) this.handlers.set(event, (set = new Set()));
    set.add(handler);
    return () => set.delete(handler);
  }

  emit(event: string, payload: unknown): void {
    for (const h of [...(this.handlers.get(event) ?? [])]) h(payload);
  }

  listenerCount(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }
}
