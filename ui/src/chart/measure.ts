// Two measurement cursors, A and B, and their readings: Δx in samples, Δt
// and 1/Δt from the samples' arrival times, and Δy per channel (B - A). While
// the chart follows the data the cursors keep their place on screen (their
// offset from the window's start); otherwise they stay on their samples. The
// values come from the core's cursor answers (at most one request in flight
// per cursor; newer ones win).
import type { TimedCursor } from '../bridge/viewExtras';

export type CursorId = 'a' | 'b';

export interface CursorReading {
  sample: number;
  time: number | null;
  values: (number | null)[];
}

export interface MeasureSnapshot {
  enabled: boolean;
  active: CursorId;
  /** Sample of each placed cursor in the current window (fractional while dragged). */
  a: number | null;
  b: number | null;
  readings: { a: CursorReading | null; b: CursorReading | null };
}

export interface Deltas {
  samples: number;
  seconds: number | null;
  hertz: number | null;
  /** B - A per channel index; null where either value is missing. */
  dy: (number | null)[];
}

/** The readings between two cursor answers. */
export function deltas(a: CursorReading, b: CursorReading): Deltas {
  const seconds = a.time !== null && b.time !== null ? b.time - a.time : null;
  const n = Math.max(a.values.length, b.values.length);
  const dy: (number | null)[] = [];
  for (let i = 0; i < n; i++) {
    const va = a.values[i];
    const vb = b.values[i];
    dy.push(typeof va === 'number' && typeof vb === 'number' ? vb - va : null);
  }
  return {
    samples: b.sample - a.sample,
    seconds,
    hertz: seconds !== null && seconds !== 0 ? 1 / Math.abs(seconds) : null,
    dy,
  };
}

interface Placement {
  /** A sample index, or the offset from the window's start while anchored to the screen. */
  at: number;
  onScreen: boolean;
}

export class MeasureCursors {
  enabled = false;
  active: CursorId = 'a';
  private place: Record<CursorId, Placement | null> = { a: null, b: null };
  private readings: Record<CursorId, CursorReading | null> = { a: null, b: null };
  private requests: Record<CursorId, number> = { a: 0, b: 0 };
  private readonly listeners = new Set<() => void>();

  constructor(private readonly read: (sample: number) => Promise<TimedCursor>) {}

  onChange(cb: () => void): () => void {
    this.listeners.add(cb);
    return () => this.listeners.delete(cb);
  }

  private changed(): void {
    for (const cb of [...this.listeners]) cb();
  }

  snapshot(windowStart: number): MeasureSnapshot {
    return {
      enabled: this.enabled,
      active: this.active,
      a: this.sampleOf('a', windowStart),
      b: this.sampleOf('b', windowStart),
      readings: { ...this.readings },
    };
  }

  sampleOf(id: CursorId, windowStart: number): number | null {
    const p = this.place[id];
    if (!p) return null;
    return p.onScreen ? windowStart + p.at : p.at;
  }

  /** Shows the cursors, placing them at a third and two thirds of the window. */
  setEnabled(enabled: boolean, window: { start: number; span: number; live: boolean }): void {
    if (enabled === this.enabled) return;
    this.enabled = enabled;
    if (enabled) {
      this.set('a', window.start + window.span / 3, window);
      this.set('b', window.start + (window.span * 2) / 3, window);
      this.active = 'a';
    } else {
      this.place = { a: null, b: null };
      this.readings = { a: null, b: null };
      this.requests.a++;
      this.requests.b++;
    }
    this.changed();
  }

  select(id: CursorId): void {
    this.active = id;
    this.changed();
  }

  /** The cursor nearest to a sample (A on a tie). */
  nearest(sample: number, windowStart: number): CursorId {
    const a = this.sampleOf('a', windowStart);
    const b = this.sampleOf('b', windowStart);
    if (a === null) return 'a';
    if (b === null) return 'b';
    return Math.abs(sample - b) < Math.abs(sample - a) ? 'b' : 'a';
  }

  /** Puts a cursor on a sample (rounded) and asks for its values. */
  set(id: CursorId, sample: number, window: { start: number; live: boolean }): void {
    if (!this.enabled || !Number.isFinite(sample)) return;
    const s = Math.max(0, Math.round(sample));
    this.place[id] = window.live ? { at: s - window.start, onScreen: true } : { at: s, onScreen: false };
    this.active = id;
    this.changed();
    void this.fetch(id, s);
  }

  /** Moves the active cursor by `delta` samples. */
  nudge(delta: number, window: { start: number; live: boolean }): void {
    const s = this.sampleOf(this.active, window.start);
    if (s === null) return;
    this.set(this.active, s + delta, window);
  }

  /**
   * The window moved or the live mode changed: cursors follow the new mode
   * (kept where they are on screen while live), and values are asked for
   * again where a cursor now stands on another sample.
   */
  windowMoved(window: { start: number; live: boolean }, previousStart: number): void {
    if (!this.enabled) return;
    for (const id of ['a', 'b'] as const) {
      const p = this.place[id];
      if (!p) continue;
      const sample = p.onScreen ? previousStart + p.at : p.at;
      if (p.onScreen !== window.live) {
        this.place[id] = window.live ? { at: sample - window.start, onScreen: true } : { at: sample, onScreen: false };
      }
      const now = Math.round(this.sampleOf(id, window.start)!);
      if (this.readings[id]?.sample !== now) void this.fetch(id, now);
    }
  }

  /** Asks again for both cursors' values (data cleared, channel settings changed). */
  refetch(windowStart: number): void {
    for (const id of ['a', 'b'] as const) {
      const s = this.sampleOf(id, windowStart);
      if (s !== null) void this.fetch(id, Math.max(0, Math.round(s)));
    }
  }

  private async fetch(id: CursorId, sample: number): Promise<void> {
    const request = ++this.requests[id];
    try {
      const answer = await this.read(sample);
      if (request !== this.requests[id]) return;
      this.readings[id] = { sample, time: answer.time, values: answer.values };
    } catch {
      if (request !== this.requests[id]) return;
      this.readings[id] = null;
    }
    this.changed();
  }
}
