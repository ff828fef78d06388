// Pure rules of the chart's view model: the bounds of the held samples, the
// clamping of a sample window, the window that follow and fit modes ask for,
// the vertical range and the overview strip's model.
import type { ChannelSummary, WaveSummary, WaveView } from '../bridge/types';

export interface SampleWindow {
  start: number;
  span: number;
}

export interface Bounds {
  min: number;
  max: number;
}

export interface ManualY {
  center: number;
  half: number;
}

export const MIN_SPAN = 20;
export const DEFAULT_SPAN = 500;

function num(v: number | null | undefined, fallback: number): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
}

/** Smallest channel base to the newest sample (at least ten samples wide). */
export function sampleBounds(summary: WaveSummary): Bounds {
  const channels = summary.channels;
  const min = channels.length ? Math.min(...channels.map((c) => num(c.base, 0))) : 0;
  let max = min + 9;
  for (const c of channels) max = Math.max(max, num(c.end, 0) - 1);
  return { min, max };
}

export function maxSpan(bounds: Bounds): number {
  return Math.max(20000, bounds.max - bounds.min + 1);
}

export function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

/** Clamps a window to the held samples: span 20..maxSpan, start inside the bounds. */
export function constrain(bounds: Bounds, start: number, span: number): SampleWindow {
  const s = clamp(Number.isFinite(span) ? span : DEFAULT_SPAN, MIN_SPAN, maxSpan(bounds));
  const first = Number.isFinite(start) ? start : bounds.min;
  return { start: clamp(first, bounds.min, Math.max(bounds.min, bounds.max - s + 1)), span: s };
}

export interface Modes {
  start: number;
  span: number;
  following: boolean;
  fitting: boolean;
}

/** The window the follow and fit modes ask for. */
export function targetWindow(bounds: Bounds, m: Modes): SampleWindow {
  if (m.fitting) return { start: bounds.min, span: Math.max(MIN_SPAN, bounds.max - bounds.min + 1) };
  return constrain(bounds, m.following ? bounds.max - m.span + 1 : m.start, m.span);
}

/** Whether a window shows the newest sample. */
export function touchesNewest(bounds: Bounds, w: SampleWindow): boolean {
  return w.start + w.span - 1 >= bounds.max - 0.5;
}

export function holdsData(summary: WaveSummary): boolean {
  return summary.channels.some((c) => num(c.end, 0) > num(c.base, 0));
}

/** Smallest and largest y of the view's points inside the window; null when none. */
export function windowExtent(view: WaveView | null, w: SampleWindow): { lo: number; hi: number } | null {
  if (!view) return null;
  const last = w.start + w.span - 1;
  let lo = Infinity;
  let hi = -Infinity;
  for (const trace of view.traces) {
    for (const [x, y] of trace.points) {
      if (y === null || x < w.start || x > last) continue;
      if (y < lo) lo = y;
      if (y > hi) hi = y;
    }
  }
  return lo <= hi ? { lo, hi } : null;
}

/** The vertical range drawn: the dragged range, else the data with 8 % headroom. */
export function yBounds(
  view: WaveView | null,
  w: SampleWindow,
  scaleY: number,
  manualY: ManualY | null,
): { min: number; max: number } {
  if (manualY) return { min: manualY.center - manualY.half / scaleY, max: manualY.center + manualY.half / scaleY };
  const extent = windowExtent(view, w);
  let lo = extent?.lo ?? view?.min ?? null;
  let hi = extent?.hi ?? view?.max ?? null;
  if (lo === null || hi === null || !Number.isFinite(lo) || !Number.isFinite(hi)) {
    lo = -1;
    hi = 1;
  }
  const mid = (lo + hi) / 2;
  const half = (((hi - lo) / 2 || 1) * 1.08) / scaleY;
  return { min: mid - half, max: mid + half };
}

export interface Overview {
  min: number;
  end: number;
  count: number;
  /** Fractions of the strip's width. */
  left: number;
  width: number;
}

/** Where a window lies among all held samples. */
export function overviewModel(summary: WaveSummary, start: number, span: number): Overview {
  const holding = summary.channels.filter((c) => num(c.end, 0) > num(c.base, 0));
  const min = holding.length ? Math.min(...holding.map((c) => num(c.base, 0))) : 0;
  const end = holding.length ? Math.max(...holding.map((c) => num(c.end, 0))) : min;
  const count = end - min;
  const left = clamp((start - min) / Math.max(1, count), 0, 1);
  const width = clamp(span / Math.max(1, count), 0, 1 - left);
  return { min, end, count, left, width };
}

export interface Readout {
  index: number;
  name: string;
  color: string;
  value: number | null;
}

/** Every visible channel with the cursor's value for it, in channel order. */
export function readouts(summary: WaveSummary, cursor: { values: (number | null)[] } | null): Readout[] {
  const out: Readout[] = [];
  summary.channels.forEach((c: ChannelSummary, index) => {
    if (!c.visible) return;
    const v = cursor?.values[index];
    out.push({ index, name: c.name, color: c.color, value: typeof v === 'number' ? v : null });
  });
  return out;
}

/** Localisation key of the status badge, or null for no badge. */
export function statusKey(paused: boolean, following: boolean, fitting: boolean): string | null {
  if (paused) return 'chart.indicator.pause';
  if (following) return 'chart.indicator.live';
  if (fitting) return 'chart.fitAll';
  return null;
}
