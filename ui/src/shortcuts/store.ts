// ShortcutStore: the bindings (persisted under "serial.shortcuts"), the
// action being recorded, the action that lost its binding through the last
// assignment, and the handlers the workspace registered. `handleKey` is the
// page-wide key handler; `handleWheel` keeps Control+wheel from zooming the
// web view. The page wiring lives in index.ts.
import { get, writable, type Readable, type Writable } from 'svelte/store';
import { StorageKeys } from '../storage/keys';
import { DEFAULT_BINDINGS, SHORTCUT_ACTIONS, type ShortcutAction, type ShortcutBindings } from './actions';
import { hasMod, isReloadKey, keyText, type KeyLike } from './keyText';

export type ShortcutHandlers = Partial<Record<ShortcutAction, () => unknown>>;

/** The parts of a key event the handler reads and acts on. */
export interface ShortcutKeyEvent extends KeyLike {
  repeat: boolean;
  isComposing: boolean;
  preventDefault(): void;
  stopImmediatePropagation(): void;
}

/** What the key handler asks the page about. */
export interface ShortcutContext {
  /** The welcome screen is up: only the reload keys are handled. */
  welcomeShown(): boolean;
  settingsOpen(): boolean;
  confirmOpen(): boolean;
  /** The focus is in an editable field or on a control that uses plain keys itself. */
  focusUsesKeys(): boolean;
}

export interface ShortcutEnvironment {
  /** Adds the page-wide key and wheel listeners; returns their removal. */
  install(onKey: (e: ShortcutKeyEvent) => void, onWheel: (e: WheelLike) => void): () => void;
}

export interface WheelLike {
  ctrlKey: boolean;
  preventDefault(): void;
}

type StorageLike = Pick<Storage, 'getItem' | 'setItem'>;

function swallow(event: ShortcutKeyEvent): void {
  event.preventDefault();
  event.stopImmediatePropagation();
}

/** Assignment with conflict resolution, shared by loading and the store. */
class BindingTable {
  bindings: ShortcutBindings = { ...DEFAULT_BINDINGS };

  /** Gives `text` to `action`, taking it from every other action; answers the last one displaced. */
  assign(action: ShortcutAction, text: string): ShortcutAction | '' {
    let displaced: ShortcutAction | '' = '';
    const next = { ...this.bindings };
    if (text) {
      for (const other of SHORTCUT_ACTIONS) {
        if (other !== action && next[other] === text) {
          next[other] = '';
          displaced = other;
        }
      }
    }
    next[action] = text;
    this.bindings = next;
    return displaced;
  }
}

/** Bindings from stored text: defaults, then every stored text value assigned in table order. */
export function loadBindings(text: string | null): ShortcutBindings {
  const store = new BindingTable();
  let stored: unknown = null;
  try {
    stored = JSON.parse(text ?? 'null');
  } catch {
    stored = null;
  }
  if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
    for (const action of SHORTCUT_ACTIONS) {
      const value = (stored as Record<string, unknown>)[action];
      if (typeof value === 'string') store.assign(action, value);
    }
  }
  return store.bindings;
}

export class ShortcutStore {
  private readonly table = new BindingTable();
  private readonly bindingsStore: Writable<ShortcutBindings>;
  readonly bindings: Readable<ShortcutBindings>;
  /** The action being recorded, or ''. */
  readonly recording = writable<ShortcutAction | ''>('');
  /** The action that lost its binding through the last assignment, or ''. */
  readonly conflict = writable<ShortcutAction | ''>('');
  private readonly handlers = new Map<number, ShortcutHandlers>();
  private nextId = 1;
  private uninstall: (() => void) | null = null;

  constructor(
    private readonly storage: StorageLike | undefined,
    private readonly context: ShortcutContext,
    private readonly env: ShortcutEnvironment | null = null,
  ) {
    let text: string | null = null;
    try {
      text = storage?.getItem(StorageKeys.shortcuts) ?? null;
    } catch {
      text = null;
    }
    this.table.bindings = loadBindings(text);
    this.bindingsStore = writable({ ...this.table.bindings });
    this.bindings = { subscribe: this.bindingsStore.subscribe };
  }

  get(): ShortcutBindings {
    return { ...this.table.bindings };
  }

  /** Assigns with conflict resolution; remembers the displaced action and ends recording. */
  set(action: ShortcutAction, text: string): void {
    const displaced = this.table.assign(action, text);
    this.conflict.set(displaced);
    this.recording.set('');
    this.publish();
  }

  restore(action: ShortcutAction): void {
    this.set(action, DEFAULT_BINDINGS[action]);
  }

  restoreAll(): void {
    this.table.bindings = { ...DEFAULT_BINDINGS };
    this.conflict.set('');
    this.recording.set('');
    this.publish();
  }

  isDefault(action?: ShortcutAction): boolean {
    const list = action ? [action] : SHORTCUT_ACTIONS;
    return list.every((a) => this.table.bindings[a] === DEFAULT_BINDINGS[a]);
  }

  startRecording(action: ShortcutAction): void {
    this.conflict.set('');
    this.recording.set(action);
  }

  endRecording(): void {
    this.recording.set('');
  }

  /**
   * Adds handlers to the table (a later registration of the same action wins)
   * and installs the page-wide listeners; the answer removes these handlers,
   * and the listeners with the last registration.
   */
  register(handlers: ShortcutHandlers): () => void {
    const id = this.nextId++;
    this.handlers.set(id, { ...handlers });
    if (!this.uninstall && this.env) {
      this.uninstall = this.env.install(
        (e) => this.handleKey(e),
        (e) => this.handleWheel(e),
      );
    }
    return () => {
      if (!this.handlers.delete(id)) return;
      if (this.handlers.size === 0 && this.uninstall) {
        this.uninstall();
        this.uninstall = null;
      }
    };
  }

  /** The action bound to a key text, if any. */
  actionFor(text: string): ShortcutAction | null {
    if (!text) return null;
    return SHORTCUT_ACTIONS.find((a) => this.table.bindings[a] === text) ?? null;
  }

  /** The page-wide key handler; runs before the page's other key handlers. */
  handleKey(event: ShortcutKeyEvent): void {
    if (isReloadKey(event)) {
      swallow(event);
      return;
    }
    if (this.context.welcomeShown()) return;

    const recording = get(this.recording);
    if (recording) {
      if (event.key === 'Tab') {
        this.endRecording();
        return;
      }
      swallow(event);
      if (event.key === 'Escape') {
        this.endRecording();
        return;
      }
      const text = keyText(event);
      if (text) this.set(recording, text);
      return;
    }

    if (event.repeat || event.isComposing) return;
    const action = this.actionFor(keyText(event));
    if (!action) return;
    if (this.context.settingsOpen() && action !== 'toggleSettings') return;
    if (!hasMod(event) && this.context.focusUsesKeys()) return;
    if (this.context.confirmOpen()) return;
    swallow(event);
    this.run(action);
  }

  /** Control+wheel never zooms the page; the views that zoom on it still receive the event. */
  handleWheel(event: WheelLike): void {
    if (event.ctrlKey) event.preventDefault();
  }

  private run(action: ShortcutAction): void {
    let handler: (() => unknown) | undefined;
    for (const table of this.handlers.values()) handler = table[action] ?? handler;
    if (!handler) return;
    try {
      const result = handler();
      if (result instanceof Promise) result.catch((err: unknown) => console.error(`[shortcuts] ${action} failed:`, err));
    } catch (err) {
      console.error(`[shortcuts] ${action} failed:`, err);
    }
  }

  private publish(): void {
    this.bindingsStore.set({ ...this.table.bindings });
    if (!this.storage) return;
    try {
      this.storage.setItem(StorageKeys.shortcuts, JSON.stringify(this.table.bindings));
    } catch (err) {
      console.warn('[shortcuts] could not store the bindings:', err);
    }
  }
}
