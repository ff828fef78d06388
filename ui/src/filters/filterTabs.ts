// The receive area's tabs: "main" and the filter views. Feeds new records to
// every filter view and rebuilds them when the main view is redrawn.

import { writable, type Readable } from 'svelte/store';
import type { ReceiveRecord } from '../receive/records';
import { FilterView, type FilterSource, type FilterViewOptions } from './filterView';

export const MAIN_TAB = 'main';

export interface TabsState {
  views: FilterView[];
  active: string;
  mainName: string;
}

export interface RecordFeed extends FilterSource {
  onRecords(fn: (recs: readonly ReceiveRecord[]) => void): () => void;
  onRebuild(fn: () => void): () => void;
}

export class FilterTabs {
  private seq = 0;
  private readonly store = writable<TabsState>({ views: [], active: MAIN_TAB, mainName: 'main' });
  readonly state: Readable<TabsState> = { subscribe: this.store.subscribe };
  private s: TabsState = { views: [], active: MAIN_TAB, mainName: 'main' };

  constructor(
    private readonly feed: RecordFeed,
    private readonly viewName: (seq: number) => string,
    private readonly opts: FilterViewOptions = {},
  ) {
    feed.onRecords((recs) => {
      for (const v of this.s.views) for (const r of recs) v.append(r);
    });
    feed.onRebuild(() => {
      for (const v of this.s.views) v.rebuild();
    });
  }

  get views(): readonly FilterView[] {
    return this.s.views;
  }

  get active(): string {
    return this.s.active;
  }

  activeView(): FilterView | null {
    return this.s.views.find((v) => v.id === this.s.active) ?? null;
  }

  /** "＋": a new view built from the whole history, made active. */
  add(): FilterView {
    this.seq++;
    const view = new FilterView(`v${this.seq}`, this.viewName(this.seq), this.feed, this.opts);
    this.set({ views: [...this.s.views, view], active: view.id });
    view.rebuild();
    return view;
  }

  close(id: string): void {
    const view = this.s.views.find((v) => v.id === id);
    if (!view) return;
    view.dispose();
    this.set({ views: this.s.views.filter((v) => v !== view), active: this.s.active === id ? MAIN_TAB : this.s.active });
  }

  activate(id: string): void {
    if (id !== MAIN_TAB && !this.s.views.some((v) => v.id === id)) return;
    this.set({ active: id });
  }

  /** Renames a tab; a blank name keeps the old one. */
  rename(id: string, name: string): void {
    const trimmed = name.trim();
    if (trimmed === '') return;
    if (id === MAIN_TAB) {
      this.set({ mainName: trimmed });
      return;
    }
    const view = this.s.views.find((v) => v.id === id);
    if (!view) return;
    view.name = trimmed;
    this.set({});
  }

  clearAll(): void {
    for (const v of this.s.views) v.clear();
  }

  private set(patch: Partial<TabsState>): void {
    this.s = { ...this.s, ...patch };
    this.store.set(this.s);
  }
}
