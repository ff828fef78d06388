// The time axis: samples stay the chart's x coordinate, and the core's
// [sample, seconds] anchors (arrival times, spread over the view) map between
// sample indices and seconds since the first sample. Time ticks are chosen in
// seconds with readable steps and labels (ms, s, m:ss, h:mm:ss) and placed at
// the samples that arrived at those times.
import type { TickSet, MajorTick } from './ticks';

/** [sample index, seconds since the first sample], increasing in both. */
export type TimeAnchor = readonly [number, number];

export type XAxis = 'samples' | 'time';

/** Seconds at a sample, linear between anchors; null outside them. */
export function secondsAt(anchors: readonly TimeAnchor[], x: number): number | null {
  const n = anchors.length;
  if (n === 0 || !Number.isFinite(x) || x < anchors[0][0] || x > anchors[n - 1][0]) return null;
  let lo = 0;
  let hi = n - 1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (anchors[mid][0] <= x) lo = mid;
    else hi = mid;
  }
  const [x0, t0] = anchors[lo];
  const [x1, t1] = anchors[hi];
  return x1 === x0 ? t0 : t0 + ((x - x0) / (x1 - x0)) * (t1 - t0);
}

/** The first sample (fractional) that arrived at `t` seconds, linear between anchors; null outside them. */
export function sampleAtSeconds(anchors: readonly TimeAnchor[], t: number): number | null {
  const n = anchors.length;
  if (n === 0 || !Number.isFinite(t) || t < anchors[0][1] || t > anchors[n - 1][1]) return null;
  // The first anchor at or after t.
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (anchors[mid][1] < t) lo = mid + 1;
    else hi = mid;
  }
  if (lo === 0 || anchors[lo][1] === t) return anchors[lo][0];
  const [x0, t0] = anchors[lo - 1];
  const [x1, t1] = anchors[lo];
  return x0 + ((t - t0) / (t1 - t0)) * (x1 - x0);
}

/** Steps in seconds and the minor subdivisions of each. */
const STEPS: readonly [number, number][] = [
  [0.001, 5],
  [0.002, 4],
  [0.005, 5],
  [0.01, 5],
  [0.02, 4],
  [0.05, 5],
  [0.1, 5],
  [0.2, 4],
  [0.5, 5],
  [1, 5],
  [2, 4],
  [5, 5],
  [10, 5],
  [15, 3],
  [30, 3],
  [60, 4],
  [120, 4],
  [300, 5],
  [600, 5],
  [900, 3],
  [1800, 3],
  [3600, 4],
  [7200, 4],
  [10800, 3],
  [21600, 3],
  [43200, 4],
  [86400, 4],
];

/** The smallest readable step of at least `raw` seconds. */
export function timeStep(raw: number): { step: number; subdivisions: number } {
  for (const [step, subdivisions] of STEPS) if (step >= raw) return { step, subdivisions };
  const days = Math.ceil(raw / 86400);
  return { step: days * 86400, subdivisions: days > 1 ? days : 4 };
}

function decimalsOf(step: number): number {
  return step >= 1 ? 0 : Math.min(3, Math.ceil(-Math.log10(step) - 1e-9));
}

function pad2(n: number): string {
  return n < 10 ? `0${n}` : String(n);
}

/**
 * A tick label: milliseconds while the axis stays under a second ("250 ms"),
 * seconds under a minute ("12.5 s"), then m:ss or h:mm:ss ("1:02.5").
 * `step` sets the decimals, `top` (the largest time on the axis) the form.
 */
export function formatTimeTick(t: number, step: number, top: number): string {
  const value = Math.abs(t) < 1e-12 ? 0 : t;
  if (top < 1 && step < 1) {
    const ms = value * 1000;
    return `${ms.toFixed(Math.max(0, decimalsOf(step) - 3))} ms`;
  }
  const d = decimalsOf(step);
  if (top < 60) return `${value.toFixed(d)} s`;
  const sign = value < 0 ? '-' : '';
  const scale = 10 ** d;
  const total = Math.round(Math.abs(value) * scale) / scale;
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total - hours * 3600) / 60);
  const seconds = total - hours * 3600 - minutes * 60;
  const secText = seconds.toFixed(d).padStart(d > 0 ? d + 3 : 2, '0');
  return hours > 0 || top >= 3600 ? `${sign}${hours}:${pad2(minutes)}:${secText}` : `${sign}${minutes}:${secText}`;
}

/** A moment for readouts: "12.345 s", or "1:02.345" from a minute on. */
export function formatSeconds(t: number | null | undefined): string {
  if (typeof t !== 'number' || !Number.isFinite(t)) return '-';
  return formatTimeTick(t, 0.001, t);
}

/** A duration for cursor readings: "850 µs", "12.5 ms", "1.250 s", "2:05.0". */
export function formatDuration(dt: number): string {
  if (!Number.isFinite(dt)) return '-';
  const a = Math.abs(dt);
  if (a < 0.001) return `${(dt * 1e6).toFixed(0)} µs`;
  if (a < 1) return `${(dt * 1000).toFixed(a < 0.01 ? 2 : 1)} ms`;
  if (a < 60) return `${dt.toFixed(3)} s`;
  return formatTimeTick(dt, 0.1, a);
}

/** A frequency: "12.5 Hz", "1.25 kHz"; "-" when not finite or not positive. */
export function formatHertz(f: number): string {
  if (!Number.isFinite(f) || f <= 0) return '-';
  if (f >= 1e6) return `${(f / 1e6).toPrecision(4)} MHz`;
  if (f >= 1e3) return `${(f / 1e3).toPrecision(4)} kHz`;
  return `${f.toPrecision(4)} Hz`;
}

const TIME_SPACING = 80;

/**
 * Time ticks over the sample window start..end drawn `width` pixels wide:
 * major ticks at whole steps of time, placed at the samples that arrived
 * then (ratios along the sample axis); labels that would crowd the previous
 * one (data arriving unevenly) are left out. Null without usable anchors.
 */
export function computeTimeTicks(anchors: readonly TimeAnchor[], start: number, end: number, width: number): TickSet | null {
  if (anchors.length === 0 || !(end > start) || !(width > 0)) return null;
  const lo = Math.max(start, anchors[0][0]);
  const hi = Math.min(end, anchors[anchors.length - 1][0]);
  const t0 = secondsAt(anchors, lo);
  const t1 = secondsAt(anchors, hi);
  if (t0 === null || t1 === null) return null;
  const span = end - start;
  const ratioOf = (t: number): number | null => {
    const x = sampleAtSeconds(anchors, t);
    return x === null ? null : (x - start) / span;
  };
  if (!(t1 > t0)) {
    const ratio = (lo - start) / span;
    return { step: 0, multiple: 1, major: [{ value: t0, label: formatTimeTick(t0, 0.001, t0), ratio }], minor: [] };
  }
  const covered = ((hi - lo) / span) * width;
  const count = Math.min(99, Math.max(1, Math.floor(covered / TIME_SPACING)));
  const { step, subdivisions } = timeStep((t1 - t0) / count);
  const top = Math.max(Math.abs(t0), Math.abs(t1));

  const major: MajorTick[] = [];
  let lastPx = -Infinity;
  for (let k = Math.ceil(t0 / step - 1e-9); k * step <= t1 + step * 1e-9 && major.length < 100; k++) {
    const value = Number((k * step).toPrecision(12));
    const ratio = ratioOf(value);
    if (ratio === null) continue;
    const px = ratio * width;
    if (px - lastPx < TIME_SPACING * 0.75) continue;
    lastPx = px;
    major.push({ value, label: formatTimeTick(value, step, top), ratio });
  }
  const minor: number[] = [];
  const minorStep = step / subdivisions;
  for (let k = Math.ceil(t0 / minorStep - 1e-9); k * minorStep <= t1 + minorStep * 1e-9 && minor.length < 2000; k++) {
    if (k % subdivisions === 0) continue;
    const ratio = ratioOf(k * minorStep);
    if (ratio !== null && ratio >= 0 && ratio <= 1) minor.push(ratio);
  }
  return { step, multiple: 1, major, minor };
}
