// The data stream's rows: raw rows (every received frame and sent block) and
// parsed rows (waveform frames cut by the panel's own parser while it is
// shown), the stored panel settings, and the time-sliced filter scan.
//
// The panel reads this store directly: the settings are `$state`, and the row
// arrays (rows, frames, matches, channels) stay plain arrays, announced by one
// `revision` bumped at most once a frame, so that thousands of rows a second
// cost neither proxies nor a redraw each.

import { buildMatcher, type Matcher } from '../filters/matcher';
import type { WaveProtocol } from '../bridge/types';
import { parsedFilterText, rawFilterText, type ParsedRow, type RawRow } from './cells';
import { StreamParser } from './streamParser';

export const STORAGE_KEY = 'serial.stream';
export const MAX_ROWS = 20000;
export const MAX_BYTES = 16777216;
export const MAX_FRAMES = 20000;
const SLICE_MS = 8;
const CLOCK_EVERY = 64;

export interface StoredStream {
  open: boolean;
  height: number;
  parse: boolean;
}

export function loadStored(raw: unknown): StoredStream {
  const o = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  return {
    open: o.open === true,
    height: typeof o.height === 'number' && Number.isFinite(o.height) ? o.height : 220,
    parse: o.parse !== false,
  };
}

export interface StreamStoreOptions {
  now?: () => number;
  clock?: () => number;
  later?: (fn: () => void) => void;
  save?: (s: StoredStream) => void;
  decimals?: () => number;
  /** Runs `fn` once before the next paint (where the revision is bumped). */
  frame?: (fn: () => void) => void;
  /** Told when the panel is shown or hidden (the status-bar button follows it). */
  shown?: (open: boolean) => void;
}

function beforePaint(fn: () => void): void {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => fn());
  else setTimeout(fn, 16);
}

export class StreamStore {
  open = $state(false);
  height = $state(220);
  parse = $state(true);
  /** The filter in force (the panel's field holds the text still being typed). */
  query = $state('');
  caseSens = $state(false);
  regex = $state(false);
  invert = $state(false);
  hex = $state(false);
  encoding = $state('utf-8');
  /** Bumped at most once a frame after the rows, matches or channels changed. */
  revision = $state(0);

  rows: RawRow[] = [];
  dropped = 0;
  frames: ParsedRow[] = [];
  framesDropped = 0;
  channels = 0;
  channelKeys: (string | null)[] = [];

  matcher: Matcher = $state.raw(buildMatcher({ text: '', caseSens: false, regex: false }));
  /** Row numbers of the current view that match, in order (while a filter is in force). */
  matches: number[] = [];
  matchesDropped = 0;
  scanning = false;

  readonly parser = new StreamParser();
  private rawBytes = 0;
  private nextIdx = 1;
  private nextFrame = 1;
  private trimQueued = false;
  private scanned = 0;
  private scanToken = 0;
  private scanQueued = false;
  private revisionQueued = false;
  private readonly now: () => number;
  private readonly clock: () => number;
  private readonly later: (fn: () => void) => void;
  private readonly save: (s: StoredStream) => void;
  private readonly decimals: () => number;
  private readonly frame: (fn: () => void) => void;
  private readonly shown: (open: boolean) => void;

  constructor(stored: StoredStream, opts: StreamStoreOptions = {}) {
    this.open = stored.open;
    this.height = stored.height;
    this.parse = stored.parse;
    this.now = opts.now ?? (() => Date.now());
    this.clock = opts.clock ?? (() => performance.now());
    this.later = opts.later ?? ((fn) => setTimeout(fn, 0));
    this.save = opts.save ?? (() => undefined);
    this.decimals = opts.decimals ?? (() => 3);
    this.frame = opts.frame ?? beforePaint;
    this.shown = opts.shown ?? (() => undefined);
  }

  get filtering(): boolean {
    return this.matcher.test !== null;
  }

  /** Rows of the current view. */
  get total(): number {
    return this.parse ? this.frames.length : this.rows.length;
  }

  /** Rows shown: the matches while filtering, else every row of the view. */
  get shownCount(): number {
    return this.filtering ? this.matches.length : this.total;
  }

  /** The i-th shown row of the current view. */
  shownRow(i: number): RawRow | ParsedRow | undefined {
    const list = this.parse ? this.frames : this.rows;
    if (!this.filtering) return list[i];
    const idx = this.matches[i];
    return list[idx - (this.parse ? this.framesDropped : this.dropped) - 1];
  }

  // ---- raw rows ----

  add(type: 'rx' | 'tx', data: Uint8Array, at?: number): void {
    if (data.length === 0) return;
    this.rows.push({ idx: this.nextIdx++, at: at !== undefined && at > 0 ? at : this.now(), type, data });
    this.rawBytes += data.length;
    if ((this.rows.length > MAX_ROWS || this.rawBytes > MAX_BYTES) && !this.trimQueued) {
      this.trimQueued = true;
      this.later(() => this.trimRows());
    }
    if (!this.parse) this.queueScan();
    this.touch();
  }

  private trimRows(): void {
    this.trimQueued = false;
    let n = Math.max(0, this.rows.length - MAX_ROWS);
    let bytes = this.rawBytes;
    for (let i = 0; i < n; i++) bytes -= this.rows[i].data.length;
    while (bytes > MAX_BYTES && n < this.rows.length - 1) bytes -= this.rows[n++].data.length;
    if (n === 0) return;
    this.rows.splice(0, n);
    this.rawBytes = bytes;
    this.dropped += n;
    if (!this.parse) this.dropMatchesBefore(this.dropped);
    this.touch();
  }

  // ---- parsed rows ----

  /** Received bytes, offered to the parser only while the panel is shown. */
  feed(bytes: Uint8Array): void {
    if (!this.open) return;
    const frames = this.parser.feed(bytes);
    if (frames.length === 0) return;
    for (const f of frames) {
      let values = f.values;
      if (f.keys) {
        values = [];
        f.keys.forEach((key, i) => {
          let col = this.channelKeys.indexOf(key);
          if (col < 0) {
            col = this.channels;
            this.channelKeys[col] = key;
            this.channels++;
          }
          while (values.length < col) values.push(NaN);
          values[col] = f.values[i];
        });
        // A named channel this frame lacks shows as missing.
        while (values.length < this.channels) values.push(NaN);
      }
      if (values.length > this.channels) this.channels = values.length;
      while (this.channelKeys.length < this.channels) this.channelKeys.push(null);
      const row: ParsedRow = { idx: this.nextFrame++, at: this.now(), protocol: f.protocol, values, size: f.size };
      if (f.keys) row.names = f.keys;
      this.frames.push(row);
    }
    if (this.frames.length > MAX_FRAMES) {
      const n = this.frames.length - MAX_FRAMES;
      this.frames.splice(0, n);
      this.framesDropped += n;
      if (this.parse) this.dropMatchesBefore(this.framesDropped);
    }
    if (this.parse) this.queueScan();
    this.touch();
  }

  setMode(mode: WaveProtocol): void {
    this.parser.setMode(mode);
  }

  resync(): void {
    this.parser.resync();
  }

  clear(): void {
    this.rows = [];
    this.rawBytes = 0;
    this.dropped = 0;
    this.nextIdx = 1;
    this.frames = [];
    this.framesDropped = 0;
    this.nextFrame = 1;
    this.channels = 0;
    this.channelKeys = [];
    this.parser.resync();
    this.restartScan();
  }

  // ---- panel settings ----

  toggle(open = !this.open): void {
    if (open === this.open) return;
    this.open = open;
    if (open) this.parser.resync();
    this.store();
    this.shown(open);
  }

  setHeight(px: number): void {
    this.height = px;
    this.store();
  }

  setParse(parse: boolean): void {
    if (parse === this.parse) return;
    this.parse = parse;
    this.store();
    this.restartScan();
  }

  setFilter(query: string, caseSens: boolean, regex: boolean, invert: boolean): void {
    Object.assign(this, { query, caseSens, regex, invert });
    this.matcher = buildMatcher({ text: query, caseSens, regex });
    this.restartScan();
  }

  /** Display settings that change the row texts. */
  setDisplay(hex: boolean, encoding: string): void {
    if (hex === this.hex && encoding === this.encoding) return;
    this.hex = hex;
    this.encoding = encoding;
    // Raw row texts changed: rescan (this also redraws the table).
    this.restartScan();
  }

  /** The text the filter tests for a row of the current view. */
  rowText(r: RawRow | ParsedRow): string {
    return 'type' in r ? rawFilterText(r, this.hex, this.encoding) : parsedFilterText(r, this.decimals());
  }

  // ---- filter scan ----

  restartScan(): void {
    this.scanToken++;
    this.scanQueued = false;
    this.matches = [];
    this.matchesDropped = 0;
    this.scanned = 0;
    this.scanning = false;
    this.queueScan();
    this.touch();
  }

  private queueScan(): void {
    if (!this.filtering || this.scanQueued) return;
    this.scanQueued = true;
    this.scanning = true;
    const token = this.scanToken;
    this.later(() => {
      if (token !== this.scanToken) return;
      this.scanQueued = false;
      this.scanSlice();
    });
  }

  private scanSlice(): void {
    const test = this.matcher.test;
    if (!test) return;
    const list = this.parse ? this.frames : this.rows;
    const base = this.parse ? this.framesDropped : this.dropped;
    let i = Math.max(0, this.scanned - base);
    const start = this.clock();
    let n = 0;
    while (i < list.length) {
      const r = list[i++];
      if (test(this.rowText(r)) !== this.invert) this.matches.push(r.idx);
      this.scanned = r.idx;
      if (++n % CLOCK_EVERY === 0 && this.clock() - start >= SLICE_MS) break;
    }
    this.scanning = i < list.length;
    if (this.scanning) this.queueScan();
    this.touch();
  }

  private dropMatchesBefore(dropped: number): void {
    let n = 0;
    while (n < this.matches.length && this.matches[n] <= dropped) n++;
    if (n === 0) return;
    this.matches.splice(0, n);
    this.matchesDropped += n;
  }

  private store(): void {
    try {
      this.save({ open: this.open, height: this.height, parse: this.parse });
    } catch (err) {
      console.warn('[stream] saving the panel settings failed:', err);
    }
  }

  /** The row arrays changed: bump the revision before the next paint. */
  private touch(): void {
    if (this.revisionQueued) return;
    this.revisionQueued = true;
    this.frame(() => {
      this.revisionQueued = false;
      this.revision++;
    });
  }
}
