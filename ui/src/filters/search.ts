// Search in the active receive area: marks literal, case-insensitive hits in
// the drawn text (at most 500 per line run), keeps them in document order,
// follows text drawn or trimmed later, and steps through them.

import { writable, type Readable } from 'svelte/store';
import { findLiteral } from './matcher';

export const MAX_HITS_PER_RUN = 500;
/** Line runs: the main view's runs and the filter views' entries. */
const RUN_SELECTOR = '.block > *, .entry';
const HIT_CLASS = 'search-hit';

export interface SearchState {
  open: boolean;
  text: string;
  position: string;
}

export class ReceiveSearch {
  private readonly store = writable<SearchState>({ open: false, text: '', position: '' });
  readonly state: Readable<SearchState> = { subscribe: this.store.subscribe };
  private s: SearchState = { open: false, text: '', position: '' };
  private area: HTMLElement | null = null;
  private observer: MutationObserver | null = null;
  /** Hit ids in document order; each hit is one or more mark elements. */
  private hits: string[] = [];
  private current = -1;
  private currentId: string | null = null;
  private nextHit = 1;
  private recollectQueued = false;
  private dirtyRuns = new Set<Element>();

  /** Called by the area that is active when the search was started or the tab changed. */
  setArea(area: HTMLElement | null, beforeScroll?: () => void): void {
    if (this.area === area) return;
    this.clearMarks();
    this.observer?.disconnect();
    this.area = area;
    this.beforeScroll = beforeScroll;
    this.observer = null;
    if (this.s.open) this.run();
  }

  private beforeScroll?: () => void;

  open(): void {
    this.set({ open: true });
    this.run();
  }

  close(): void {
    this.clearMarks();
    this.observer?.disconnect();
    this.observer = null;
    this.hits = [];
    this.current = -1;
    this.set({ open: false, position: '' });
  }

  setText(text: string): void {
    this.set({ text });
    if (this.s.open) this.run();
  }

  next(): void {
    this.step(1);
  }

  prev(): void {
    this.step(-1);
  }

  /** Searches the active area again from scratch. */
  run(): void {
    this.clearMarks();
    this.hits = [];
    this.current = -1;
    this.currentId = null;
    this.observer?.disconnect();
    this.observer = null;
    if (!this.s.open || !this.area) return this.updatePosition();
    if (this.s.text !== '') {
      this.area.querySelectorAll(RUN_SELECTOR).forEach((run) => this.markRun(run));
      this.collect();
      if (this.hits.length > 0) this.select(0);
    }
    this.updatePosition();
    this.observe();
  }

  private observe(): void {
    if (!this.area || typeof MutationObserver === 'undefined') return;
    this.observer = new MutationObserver((records) => this.onMutations(records));
    this.observer.observe(this.area, { childList: true, subtree: true, characterData: true });
  }

  private onMutations(records: MutationRecord[]): void {
    if (this.s.text === '') return;
    for (const m of records) {
      const target = m.target instanceof Element ? m.target : m.target.parentElement;
      const run = target?.closest('.entry');
      if (run) this.dirtyRuns.add(run);
      m.addedNodes.forEach((n) => {
        if (!(n instanceof Element)) return;
        if (n.matches(RUN_SELECTOR)) this.dirtyRuns.add(n);
        n.querySelectorAll(RUN_SELECTOR).forEach((r) => this.dirtyRuns.add(r));
      });
    }
    // Once per burst, after the current task.
    if (this.recollectQueued) return;
    this.recollectQueued = true;
    setTimeout(() => {
      this.recollectQueued = false;
      this.refresh();
    }, 0);
  }

  private refresh(): void {
    if (!this.area || !this.s.open) return;
    this.observer?.disconnect();
    for (const run of this.dirtyRuns) {
      if (!run.isConnected) continue;
      unwrapMarks(run);
      this.markRun(run);
    }
    this.dirtyRuns.clear();
    const hadHits = this.hits.length > 0;
    const before = this.current;
    this.collect();
    if (this.currentId !== null) {
      const at = this.hits.indexOf(this.currentId);
      this.current = at;
      if (at < 0) this.currentId = null;
    } else if (!hadHits && this.hits.length > 0) {
      this.select(0);
    } else if (before >= 0 && this.hits.length > 0) {
      this.select(Math.min(before, this.hits.length - 1));
    }
    this.updatePosition();
    this.observer?.observe(this.area, { childList: true, subtree: true, characterData: true });
  }

  private markRun(run: Element): void {
    const walker = document.createTreeWalker(run, NodeFilter.SHOW_TEXT);
    const nodes: Text[] = [];
    let text = '';
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      nodes.push(n as Text);
      text += (n as Text).data;
    }
    const ranges = findLiteral(text, this.s.text, MAX_HITS_PER_RUN);
    if (ranges.length === 0) return;
    // Wrap from the end so that earlier offsets stay valid.
    const starts: number[] = [];
    let off = 0;
    for (const n of nodes) {
      starts.push(off);
      off += n.data.length;
    }
    for (let h = ranges.length - 1; h >= 0; h--) {
      const [s, e] = ranges[h];
      const id = String(this.nextHit++);
      for (let i = nodes.length - 1; i >= 0; i--) {
        const ns = starts[i];
        const ne = ns + nodes[i].data.length;
        if (ne <= s || ns >= e) continue;
        const a = Math.max(s, ns) - ns;
        const b = Math.min(e, ne) - ns;
        const node = nodes[i];
        if (b < node.data.length) node.splitText(b);
        const mid = a > 0 ? node.splitText(a) : node;
        const mark = document.createElement('mark');
        mark.className = HIT_CLASS;
        mark.dataset.hit = id;
        mid.parentNode!.insertBefore(mark, mid);
        mark.appendChild(mid);
        // Hits earlier in the text only reach offsets before `a`, which stay in `node`.
      }
    }
  }

  private collect(): void {
    const ids: string[] = [];
    let last = '';
    this.area?.querySelectorAll(`mark.${HIT_CLASS}`).forEach((m) => {
      const id = (m as HTMLElement).dataset.hit ?? '';
      if (id !== last) ids.push(id);
      last = id;
    });
    this.hits = ids;
  }

  private step(dir: 1 | -1): void {
    if (this.hits.length === 0) return;
    const from = this.current < 0 ? (dir === 1 ? -1 : 0) : this.current;
    this.select((from + dir + this.hits.length) % this.hits.length);
    this.updatePosition();
  }

  private select(i: number): void {
    if (!this.area) return;
    this.area.querySelectorAll(`mark.${HIT_CLASS}.current`).forEach((m) => m.classList.remove('current'));
    this.current = i;
    this.currentId = this.hits[i];
    const marks = this.area.querySelectorAll(`mark.${HIT_CLASS}[data-hit="${this.currentId}"]`);
    marks.forEach((m) => m.classList.add('current'));
    const first = marks[0] as HTMLElement | undefined;
    if (first) {
      this.beforeScroll?.();
      first.scrollIntoView({ block: 'center', inline: 'nearest' });
    }
  }

  private clearMarks(): void {
    if (this.area) unwrapMarks(this.area);
  }

  private updatePosition(): void {
    let position = '';
    if (this.s.open && this.s.text !== '') {
      if (this.hits.length === 0) position = '0/0';
      else position = `${this.current >= 0 ? this.current + 1 : '-'}/${this.hits.length}`;
    }
    this.set({ position });
  }

  private set(patch: Partial<SearchState>): void {
    this.s = { ...this.s, ...patch };
    this.store.set(this.s);
  }
}

function unwrapMarks(root: Element): void {
  root.querySelectorAll(`mark.${HIT_CLASS}`).forEach((m) => {
    const parent = m.parentNode;
    if (!parent) return;
    while (m.firstChild) parent.insertBefore(m.firstChild, m);
    parent.removeChild(m);
    parent.normalize();
  });
}
