// One filter view's model: the records of the receive history that match its
// filter, one entry per rx frame (pieces accumulate) and per tx/sys line.
// No DOM here; the view component applies the emitted changes. Rebuilds run
// in 8 ms slices so that the page stays responsive with a full history.

import { applyPrefix, recordLineText, type ReceiveRecord } from '../receive/records';
import { buildMatcher, type FilterSettings, type Matcher, type Range } from './matcher';

export const MAX_HIGHLIGHTS = 500;
const SLICE_MS = 8;
const CLOCK_EVERY = 16;

export interface Entry {
  readonly id: number;
  readonly type: ReceiveRecord['type'];
  readonly idx?: number;
  text: string;
  shown: boolean;
}

export type FilterChange =
  | { type: 'reset' }
  | { type: 'show'; entry: Entry }
  | { type: 'update'; entry: Entry }
  | { type: 'hide'; entry: Entry }
  | { type: 'trim'; entries: Entry[] }
  | { type: 'replace'; entries: Entry[] }
  | { type: 'count' };

export interface FilterSource {
  readonly history: readonly ReceiveRecord[];
  readonly timestamps: boolean;
  readonly maxChars: number;
  readonly maxFrames: number;
}

export interface FilterViewOptions {
  now?: () => number;
  /** Runs the next rebuild slice after yielding to the event loop. */
  defer?: (fn: () => void) => void;
}

/** The text a record contributes to a filter view entry. */
export function entryText(r: ReceiveRecord, timestamps: boolean): string {
  let text = recordLineText(r);
  if (r.type !== 'rx') text = text.replace(/\r?\n$/, '');
  if (timestamps && r.ts && !r.continuation) text = applyPrefix(r, text, true);
  return text;
}

export class FilterView {
  name: string;
  settings: FilterSettings = { text: '', caseSens: false, regex: false };
  invert = false;
  matcher: Matcher = buildMatcher(this.settings);

  total = 0;
  shownCount = 0;
  rebuilding = false;

  /** Shown entries, oldest first (the view's content). */
  private shownList: Entry[] = [];
  private displayed = 0;
  private current: Entry | null = null;
  private nextEntryId = 1;
  private token = 0;
  private readonly listeners = new Set<(c: FilterChange) => void>();
  private readonly now: () => number;
  private readonly defer: (fn: () => void) => void;

  constructor(
    readonly id: string,
    name: string,
    private readonly source: FilterSource,
    opts: FilterViewOptions = {},
  ) {
    this.name = name;
    this.now = opts.now ?? (() => performance.now());
    this.defer = opts.defer ?? ((fn) => setTimeout(fn, 0));
  }

  onChange(fn: (c: FilterChange) => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  get entries(): readonly Entry[] {
    return this.shownList;
  }

  get displayedChars(): number {
    return this.displayed;
  }

  /** "shown/total" (with " …" while rebuilding) when a filter is in force, else empty. */
  get countText(): string {
    if (!this.matcher.test) return '';
    return `${this.shownCount}/${this.total}${this.rebuilding ? ' …' : ''}`;
  }

  /** Ranges to highlight in an entry's text (none when inverted or without a filter). */
  highlights(text: string): Range[] {
    if (this.invert || !this.matcher.highlight) return [];
    return this.matcher.highlight(text, MAX_HIGHLIGHTS);
  }

  /** New settings: builds the matchers and rebuilds. */
  setFilter(settings: FilterSettings, invert: boolean): void {
    this.settings = { ...settings };
    this.invert = invert;
    this.matcher = buildMatcher(this.settings);
    this.rebuild();
  }

  /** A new record of the receive history (ignored while rebuilding: the rebuild reaches it). */
  append(r: ReceiveRecord): void {
    if (this.rebuilding) return;
    this.add(r, false);
    this.trim(false);
    this.emit({ type: 'count' });
  }

  /** Empties the view, stops a running rebuild and resets the counts. */
  clear(): void {
    this.token++;
    this.rebuilding = false;
    this.reset();
    this.emit({ type: 'reset' });
    this.emit({ type: 'count' });
  }

  /** Stops any running rebuild (the view is closed). */
  dispose(): void {
    this.token++;
    this.rebuilding = false;
    this.listeners.clear();
  }

  rebuild(): void {
    const token = ++this.token;
    this.reset();
    this.rebuilding = true;
    this.emit({ type: 'reset' });
    this.emit({ type: 'count' });
    let pos = 0;
    let last: ReceiveRecord | null = null;
    const slice = () => {
      if (token !== this.token) return;
      const history = this.source.history;
      // The history may have been trimmed at its front meanwhile.
      if (last && history[pos - 1] !== last) {
        const at = history.lastIndexOf(last);
        pos = at >= 0 ? at + 1 : 0;
      }
      const start = this.now();
      let n = 0;
      while (pos < history.length) {
        last = history[pos++];
        this.add(last, true);
        if (++n % CLOCK_EVERY === 0) {
          this.trim(true);
          if (this.now() - start >= SLICE_MS) break;
        }
      }
      if (pos < history.length) {
        this.emit({ type: 'count' });
        this.defer(slice);
        return;
      }
      this.trim(true);
      this.rebuilding = false;
      this.emit({ type: 'replace', entries: [...this.shownList] });
      this.emit({ type: 'count' });
    };
    slice();
  }

  private reset(): void {
    this.shownList = [];
    this.displayed = 0;
    this.current = null;
    this.total = 0;
    this.shownCount = 0;
  }

  private add(r: ReceiveRecord, detached: boolean): void {
    const text = entryText(r, this.source.timestamps);
    let entry: Entry;
    let grown = false;
    if (r.type === 'rx' && this.current && r.idx !== undefined && this.current.idx === r.idx) {
      entry = this.current;
      const before = entry.text.length;
      entry.text = (entry.text + text).slice(-this.source.maxChars);
      if (entry.shown) this.displayed += entry.text.length - before;
      grown = true;
    } else {
      entry = { id: this.nextEntryId++, type: r.type, idx: r.idx, text, shown: false };
      this.total++;
      if (r.type === 'rx') this.current = entry;
    }
    const test = this.matcher.test;
    const matches = test ? test(entry.text) !== this.invert : true;
    if (matches && !entry.shown) {
      entry.shown = true;
      this.shownCount++;
      this.shownList.push(entry);
      this.displayed += entry.text.length;
      if (!detached) this.emit({ type: 'show', entry });
    } else if (matches && grown) {
      if (!detached) this.emit({ type: 'update', entry });
    } else if (!matches && entry.shown) {
      entry.shown = false;
      this.shownCount--;
      const at = this.shownList.lastIndexOf(entry);
      if (at >= 0) this.shownList.splice(at, 1);
      this.displayed -= entry.text.length;
      if (!detached) this.emit({ type: 'hide', entry });
    }
  }

  /** Over a limit: drop the oldest entries down to 80 % of both limits, keeping one. */
  private trim(detached: boolean): void {
    const { maxChars, maxFrames } = this.source;
    if (this.displayed <= maxChars && this.shownList.length <= maxFrames) return;
    let n = 0;
    let chars = this.displayed;
    while (n < this.shownList.length - 1 && (chars > maxChars * 0.8 || this.shownList.length - n > maxFrames * 0.8)) {
      chars -= this.shownList[n].text.length;
      n++;
    }
    if (n === 0) return;
    const removed = this.shownList.splice(0, n);
    for (const e of removed) e.shown = false;
    this.displayed = chars;
    this.shownCount -= n;
    if (!detached) this.emit({ type: 'trim', entries: removed });
  }

  private emit(c: FilterChange): void {
    for (const fn of this.listeners) fn(c);
  }
}
