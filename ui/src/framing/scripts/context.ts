// A script context: one Web Worker made from a blob of the context source.
// The factory is an interface so that the runner's rules can be tested with
// a fake context.
import { cleanMessage, userPosition, type ContextSource } from './contextSource';

export interface ContextEvents {
  /** A message of the context (tokens are checked by the caller). */
  message(data: unknown): void;
  /** An error the context did not handle: loading, or an exception of the code. */
  error(message: string, line: number, column: number): void;
}

export interface ScriptContext {
  post(message: unknown): void;
  /** Stops the context at once, even in the middle of an endless loop. */
  stop(): void;
}

export type ContextFactory = (source: ContextSource, events: ContextEvents) => ScriptContext;

/** A random token for one context: 128 bits as hex. */
export function randomToken(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** Contexts as Web Workers, each on a thread of its own. */
export const workerContext: ContextFactory = (source, events) => {
  const url = URL.createObjectURL(new Blob([source.text], { type: 'text/javascript' }));
  let worker: Worker | null = new Worker(url);
  let revoked = false;
  const revoke = () => {
    if (!revoked) URL.revokeObjectURL(url);
    revoked = true;
  };
  worker.onmessage = (e: MessageEvent) => {
    revoke();
    if (worker) events.message(e.data);
  };
  worker.onerror = (e: ErrorEvent) => {
    e.preventDefault();
    revoke();
    if (!worker) return;
    const at = userPosition(source, e.lineno, e.colno);
    events.error(cleanMessage(e.message), at.line, at.column);
  };
  return {
    post: (message) => worker?.postMessage(message),
    stop: () => {
      worker?.terminate();
      worker = null;
      revoke();
    },
  };
};
