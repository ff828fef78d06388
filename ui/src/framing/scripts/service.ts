// The frame-script service of the page: the stored scripts, the live runner
// in Script mode, and the editor's shared state (which script is edited and
// whether its text differs from the stored code). Built once by the page's
// composition root and handed to components through Svelte context.
import { getContext, setContext } from 'svelte';
import { get, writable } from 'svelte/store';
import type { ContextFactory } from './context';
import { LiveRunner, type ScriptFailure } from './liveRunner';
import { ScriptStore } from './scriptStore';
import { checkSyntax, testScript, type ScriptError, type TrialResult } from './trial';

export interface FrameScriptDeps {
  storage: Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;
  createContext: ContextFactory;
  translate(key: string, fallback?: string, ...args: unknown[]): string;
  toastError(text: string): void;
  /** Frames the script cut (or that a failure or finish gave back). */
  emitFrames(frames: Uint8Array[]): void;
  writeSystemLine(text: string): void;
  /** Auto framing on and Script mode selected. */
  scriptModeInUse(): boolean;
  /** An open frame of the receive view is closed (before the runner changes code). */
  closeOpenFrame(): void;
  /** The receive settings are applied again (the active script changed). */
  applyReceiveSettings(): void;
  /** Shows the settings page at the scripts section. */
  openSettingsSection(): void;
  /** The page's confirmation box; true for OK. */
  confirm(message: string): Promise<boolean>;
  /** Calls back with true while a dark theme is in use (at once and on every change); returns the unsubscribe. */
  watchDark(callback: (dark: boolean) => void): () => void;
  now?: () => number;
}

/** The interface the frame assembler uses while Script mode runs. */
export interface ReceiveScriptHook {
  readonly running: boolean;
  feed(bytes: Uint8Array): void;
  flush(): void;
  renew(): void;
  reset(): void;
  /** Script mode in use or not: starts the runner with the active code, or finishes it. */
  setMode(on: boolean): void;
}

/** "第 {0} 行第 {1} 列: " before the message when the error has a line. */
export function failureDetail(f: ScriptFailure | ScriptError, tr: FrameScriptDeps['translate']): string {
  const message = f.message ?? tr('sys.script.timeout');
  return (f.line > 0 ? tr('sys.script.at', undefined, f.line, f.column) : '') + message;
}

export class FrameScripts {
  readonly store: ScriptStore;
  readonly runner: LiveRunner;
  /** The script being edited. */
  readonly selected = writable<string | null>(null);
  /** The editor's text differs from the stored code. */
  readonly dirty = writable(false);
  readonly hook: ReceiveScriptHook;

  constructor(private readonly deps: FrameScriptDeps) {
    this.store = new ScriptStore({
      storage: deps.storage,
      text: (key) => deps.translate(key, key),
      writeFailed: () => deps.toastError(deps.translate('script.saveFailed')),
      now: deps.now,
    });
    this.runner = new LiveRunner({
      createContext: deps.createContext,
      framesOut: (frames) => deps.emitFrames(frames),
      failed: (f) => this.reportFailure(f),
    });
    this.selected.set(this.store.activeId());
    const runner = this.runner;
    const store = this.store;
    this.hook = {
      get running() {
        return runner.active;
      },
      feed: (bytes) => runner.feed(bytes),
      flush: () => runner.flush(),
      renew: () => runner.renew(),
      reset: () => runner.reset(),
      setMode: (on) => (on ? runner.setCode(store.activeCode()) : runner.finish()),
    };
  }

  private reportFailure(f: ScriptFailure): void {
    const tr = this.deps.translate;
    this.deps.writeSystemLine(`${tr('sys.script.failed', undefined, failureDetail(f, tr))}\n`);
  }

  /** Makes a script the active one; in Script mode the open frame closes and the runner restarts. */
  setActive(id: string | null): void {
    if (id === this.store.activeId()) return;
    this.store.setActive(id);
    this.activeChanged();
  }

  private activeChanged(): void {
    if (this.deps.scriptModeInUse()) {
      this.deps.closeOpenFrame();
      this.runner.restart(this.store.activeCode());
    }
    this.deps.applyReceiveSettings();
  }

  /** Stores new code; saving the active script restarts the runner. False when storing failed. */
  saveCode(id: string, code: string): boolean {
    if (!this.store.update(id, { code })) return false;
    if (id === this.store.activeId() && this.deps.scriptModeInUse()) {
      this.deps.closeOpenFrame();
      this.runner.restart(code);
    }
    return true;
  }

  /** Removes a record; the active id moves as the store decides. Returns the successor. */
  remove(id: string): string | null | undefined {
    const wasActive = id === this.store.activeId();
    const next = this.store.remove(id);
    if (next !== undefined && wasActive) this.activeChanged();
    return next;
  }

  confirm(message: string): Promise<boolean> {
    return this.deps.confirm(message);
  }

  watchDark(callback: (dark: boolean) => void): () => void {
    return this.deps.watchDark(callback);
  }

  translate(key: string, fallback?: string, ...args: unknown[]): string {
    return this.deps.translate(key, fallback, ...args);
  }

  testScript(code: string, sample: Uint8Array): Promise<TrialResult> {
    return testScript({ createContext: this.deps.createContext }, code, sample);
  }

  checkSyntax(code: string): Promise<ScriptError | null> {
    return checkSyntax({ createContext: this.deps.createContext }, code);
  }

  /** "Manage frame scripts": edit the active script unless the editor holds unsaved changes, then show the section. */
  manage(): void {
    if (!get(this.dirty)) this.selected.set(this.store.activeId());
    this.deps.openSettingsSection();
  }
}

const KEY = Symbol('frameScripts');

export function setFrameScriptsContext(service: FrameScripts): void {
  setContext(KEY, service);
}

export function getFrameScripts(): FrameScripts {
  const service = getContext<FrameScripts | undefined>(KEY);
  if (!service) throw new Error('frame scripts: no service in context');
  return service;
}
