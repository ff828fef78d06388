// The stored list of frame scripts and the id of the active one. The list is
// written back after every change of a record; a failed write (storage full)
// keeps the previous stored content and is reported to the caller.
import { get, writable, type Readable } from 'svelte/store';
import { StorageKeys } from '../../storage/keys';
import { exampleScripts, TEMPLATE_CODE, type ScriptRecord } from './examples';

export type { ScriptRecord };

type Store = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

export interface ScriptStoreDeps {
  storage: Store;
  /** Text of a key in the current language (example names, the new script's name). */
  text(key: string): string;
  /** Called when writing the list failed. */
  writeFailed(): void;
  now?: () => number;
}

/** The records of a stored value: only those whose id, name and code are texts; null when it is not a JSON array. */
export function parseStoredScripts(raw: string | null): ScriptRecord[] | null {
  if (raw === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!Array.isArray(value)) return null;
  const out: ScriptRecord[] = [];
  for (const r of value) {
    if (typeof r !== 'object' || r === null) continue;
    const { id, name, code, sample } = r as Record<string, unknown>;
    if (typeof id !== 'string' || typeof name !== 'string' || typeof code !== 'string') continue;
    out.push({ id, name, code, sample: sample === undefined || sample === null ? '' : String(sample) });
  }
  return out;
}

export class ScriptStore {
  private readonly listStore = writable<ScriptRecord[]>([]);
  private readonly activeStore = writable<string | null>(null);
  readonly list: Readable<ScriptRecord[]> = { subscribe: this.listStore.subscribe };
  readonly active: Readable<string | null> = { subscribe: this.activeStore.subscribe };

  constructor(private readonly deps: ScriptStoreDeps) {
    this.load();
  }

  load(): void {
    const { storage } = this.deps;
    let raw: string | null = null;
    let stored: string | null = null;
    try {
      raw = storage.getItem(StorageKeys.frameScripts);
      stored = storage.getItem(StorageKeys.frameScriptActive);
    } catch {
      // An unreadable storage reads as nothing stored.
    }
    const list = parseStoredScripts(raw) ?? exampleScripts(this.deps.text);
    this.listStore.set(list);
    const active = stored !== null && list.some((r) => r.id === stored) ? stored : (list[0]?.id ?? null);
    this.activeStore.set(active);
    if (active !== stored) this.writeActive(active);
  }

  records(): ScriptRecord[] {
    return get(this.listStore);
  }

  find(id: string | null): ScriptRecord | undefined {
    return id === null ? undefined : this.records().find((r) => r.id === id);
  }

  activeId(): string | null {
    return get(this.activeStore);
  }

  activeCode(): string {
    return this.find(this.activeId())?.code ?? '';
  }

  /** Writes the list; false (and the failure reported) when the storage refused it. */
  private commit(next: ScriptRecord[]): boolean {
    try {
      this.deps.storage.setItem(StorageKeys.frameScripts, JSON.stringify(next));
    } catch {
      this.deps.writeFailed();
      return false;
    }
    this.listStore.set(next);
    return true;
  }

  private writeActive(id: string | null): void {
    try {
      if (id === null) this.deps.storage.removeItem(StorageKeys.frameScriptActive);
      else this.deps.storage.setItem(StorageKeys.frameScriptActive, id);
    } catch {
      this.deps.writeFailed();
    }
  }

  setActive(id: string | null): void {
    if (id === this.activeId()) return;
    this.activeStore.set(id);
    this.writeActive(id);
  }

  /** Changes one field of a record; false when it could not be stored (nothing changes then). */
  update(id: string, fields: Partial<Pick<ScriptRecord, 'name' | 'code' | 'sample'>>): boolean {
    const list = this.records();
    const at = list.findIndex((r) => r.id === id);
    if (at < 0) return false;
    const next = list.slice();
    next[at] = { ...list[at], ...fields };
    return this.commit(next);
  }

  /** A new record with the template code; null when it could not be stored. */
  create(): ScriptRecord | null {
    const list = this.records();
    let id = `s${(this.deps.now ?? Date.now)().toString(36)}`;
    while (list.some((r) => r.id === id)) id += '0';
    const record: ScriptRecord = { id, name: this.deps.text('script.newName'), code: TEMPLATE_CODE, sample: '' };
    return this.commit([...list, record]) ? record : null;
  }

  /** Appends every example whose id is not in the list; true when stored. */
  addExamples(): boolean {
    const list = this.records();
    const missing = exampleScripts(this.deps.text).filter((e) => !list.some((r) => r.id === e.id));
    if (missing.length === 0) return true;
    return this.commit([...list, ...missing]);
  }

  /**
   * Removes a record. Returns the id now at the same position (or the last
   * one, or null): the selection and the active id move there when they
   * pointed at the removed record. Undefined when nothing was removed.
   */
  remove(id: string): string | null | undefined {
    const list = this.records();
    const at = list.findIndex((r) => r.id === id);
    if (at < 0) return undefined;
    const next = list.filter((r) => r.id !== id);
    if (!this.commit(next)) return undefined;
    const successor = next[Math.min(at, next.length - 1)]?.id ?? null;
    if (this.activeId() === id) this.setActive(successor);
    return successor;
  }
}
