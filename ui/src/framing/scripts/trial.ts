// Throw-away contexts for the editor: a test run on sample bytes and a syntax
// check. Each stops after at most 1000 ms, answering a timeout.
import { contextSource, syntaxCheckSource, SYNTAX_OK_MARKER } from './contextSource';
import { randomToken, type ContextFactory } from './context';

export const TRIAL_TIMEOUT_MS = 1000;

export interface ScriptError {
  /** The context's error text; null for a timeout. */
  message: string | null;
  line: number;
  column: number;
}

export type TrialResult = { ok: true; frames: Uint8Array[]; dropped: Uint8Array[] } | { ok: false; error: ScriptError };

export interface TrialDeps {
  createContext: ContextFactory;
  token?: () => string;
  setTimeout?: (fn: () => void, ms: number) => unknown;
  clearTimeout?: (h: unknown) => void;
}

const TIMEOUT: ScriptError = { message: null, line: 0, column: 0 };

function bytesList(v: unknown): Uint8Array[] {
  return Array.isArray(v) ? v.filter((b): b is Uint8Array => b instanceof Uint8Array) : [];
}

/** Runs `code` on `sample` with the same wrapper as the live runner; dropped blocks are collected. */
export function testScript(deps: TrialDeps, code: string, sample: Uint8Array): Promise<TrialResult> {
  const token = (deps.token ?? randomToken)();
  const setTimer = deps.setTimeout ?? ((fn, ms) => setTimeout(fn, ms));
  const clearTimer = deps.clearTimeout ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  return new Promise((resolve) => {
    let done = false;
    let frames: Uint8Array[] = [];
    let dropped: Uint8Array[] = [];
    const finish = (result: TrialResult) => {
      if (done) return;
      done = true;
      clearTimer(timer);
      ctx.stop();
      resolve(result);
    };
    const ctx = deps.createContext(contextSource(code, token), {
      message: (data) => {
        if (typeof data !== 'object' || data === null) return;
        const m = data as Record<string, unknown>;
        if (m.token !== token) return;
        if (m.type === 'error') {
          finish({ ok: false, error: { message: String(m.message ?? ''), line: Number(m.line) || 0, column: Number(m.column) || 0 } });
        } else if (m.type === 'ready') {
          if (sample.length === 0) return finish({ ok: true, frames: [], dropped: [] });
          ctx.post({ type: 'feed', data: sample, collect: true });
          ctx.post({ type: 'flush' });
        } else if (m.type === 'frames') {
          frames = bytesList(m.frames);
          dropped = bytesList(m.dropped);
        } else if (m.type === 'rest') {
          const rest = m.data instanceof Uint8Array ? m.data : new Uint8Array(0);
          finish({ ok: true, frames: rest.length > 0 ? [...frames, rest] : frames, dropped });
        }
      },
      error: (message, line, column) => finish({ ok: false, error: { message, line, column } }),
    });
    const timer = setTimer(() => finish({ ok: false, error: TIMEOUT }), TRIAL_TIMEOUT_MS);
  });
}

/** Compiles `code` without running any of it; null when the syntax is fine. */
export function checkSyntax(deps: TrialDeps, code: string): Promise<ScriptError | null> {
  const setTimer = deps.setTimeout ?? ((fn, ms) => setTimeout(fn, ms));
  const clearTimer = deps.clearTimeout ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  return new Promise((resolve) => {
    let done = false;
    const finish = (result: ScriptError | null) => {
      if (done) return;
      done = true;
      clearTimer(timer);
      ctx.stop();
      resolve(result);
    };
    const ctx = deps.createContext(syntaxCheckSource(code), {
      message: () => undefined,
      error: (message, line, column) => {
        if (message.includes(SYNTAX_OK_MARKER) || !/^SyntaxError\b/.test(message)) finish(null);
        else finish({ message, line, column });
      },
    });
    const timer = setTimer(() => finish(TIMEOUT), TRIAL_TIMEOUT_MS);
  });
}
