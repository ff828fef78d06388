// A script context in a Node `vm` realm: runs the real context source (prelude,
// user code, wrapper) the way a worker would, with messages delivered
// asynchronously and copied into the receiving realm.
import vm from 'node:vm';
import type { ContextFactory } from '../../../../src/framing/scripts/context';
import { cleanMessage, userPosition } from '../../../../src/framing/scripts/contextSource';

const FILE = 'frame-script.js';

/** Globals a worker would offer that the prelude must take away. */
const NETWORK = ['fetch', 'importScripts', 'XMLHttpRequest', 'WebSocket', 'EventSource', 'Worker', 'BroadcastChannel'];

function position(err: unknown): { line: number; column: number } {
  const stack = String((err as Error)?.stack ?? '');
  const m = new RegExp(`${FILE.replace('.', '\\.')}:(\\d+)(?::(\\d+))?`).exec(stack);
  return m ? { line: Number(m[1]), column: Number(m[2] ?? 0) } : { line: 0, column: 0 };
}

export const vmContext: ContextFactory = (source, events) => {
  let stopped = false;
  const listeners: ((e: { data: unknown }) => void)[] = [];
  const sandbox: Record<string, unknown> = {
    addEventListener: (type: string, fn: (e: { data: unknown }) => void) => {
      if (type === 'message') listeners.push(fn);
    },
    postMessage: (data: unknown) => {
      const copy = structuredClone(data);
      queueMicrotask(() => {
        if (!stopped) events.message(copy);
      });
    },
  };
  for (const name of NETWORK) sandbox[name] = () => 'reached';
  sandbox.self = sandbox;
  const realm = vm.createContext(sandbox);
  const fail = (err: unknown) => {
    const at = userPosition(source, position(err).line, position(err).column);
    const text = err instanceof Error || (err as Error)?.name ? `${(err as Error).name}: ${(err as Error).message}` : String(err);
    queueMicrotask(() => {
      if (!stopped) events.error(cleanMessage(text), at.line, at.column);
    });
  };
  queueMicrotask(() => {
    try {
      vm.runInContext(source.text, realm, { filename: FILE });
    } catch (err) {
      fail(err);
    }
  });
  return {
    post: (message) => {
      queueMicrotask(() => {
        if (stopped) return;
        for (const l of listeners) {
          try {
            l({ data: message });
          } catch (err) {
            fail(err);
          }
        }
      });
    },
    stop: () => {
      stopped = true;
    },
  };
};
