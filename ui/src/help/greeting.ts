// Timing of the handwritten greeting: the pen slows down in sharp turns and
// near both ends of the word. The result drives the stroke's dash offset.

export interface Point {
  x: number;
  y: number;
}

export const GREETING_SAMPLES = 240;
export const GREETING_DURATION_MS = 5400;
export const GREETING_DELAY_MS = 160;

/** Turn at a point: 1 - cos of the angle between the incoming and outgoing vectors (0 if either is zero). */
function turn(a: Point, p: Point, b: Point): number {
  const cx = p.x - a.x;
  const cy = p.y - a.y;
  const ux = b.x - p.x;
  const uy = b.y - p.y;
  const lc = Math.hypot(cx, cy);
  const lu = Math.hypot(ux, uy);
  if (lc === 0 || lu === 0) return 0;
  const cos = Math.min(1, Math.max(-1, (cx * ux + cy * uy) / (lc * lu)));
  return 1 - cos;
}

/**
 * Normalised time offsets (0 to 1) at which the pen reaches each sample, or
 * null when the points cannot drive an animation.
 */
export function strokeTimeOffsets(points: readonly Point[]): number[] | null {
  const n = points.length;
  if (n < 3 || points.some((p) => !Number.isFinite(p.x) || !Number.isFinite(p.y))) return null;
  const last = n - 1;
  const weights = points.map((p, i) => {
    const g = i / last;
    const a = points[Math.max(0, i - 2)];
    const b = points[Math.min(last, i + 2)];
    const t = turn(a, p, b);
    return 1 + 2.8 * Math.sqrt(t) + 1.8 * Math.exp(-32 * g) + 2.2 * Math.exp(-28 * (1 - g));
  });
  const smooth = weights.map((_w, i) => {
    let sum = 0;
    let total = 0;
    for (let k = -5; k <= 5; k++) {
      const f = 6 - Math.abs(k);
      sum += f * weights[Math.min(last, Math.max(0, i + k))];
      total += f;
    }
    return sum / total;
  });
  const s = [0];
  for (let i = 1; i < n; i++) s.push(s[i - 1] + (smooth[i - 1] + smooth[i]) / 2);
  const end = s[last];
  return s.map((v, i) => (i === last ? 1 : v / end));
}

/** Keyframes revealing a stroke drawn with pathLength 1. */
export function greetingKeyframes(points: readonly Point[]): Keyframe[] | null {
  const offsets = strokeTimeOffsets(points);
  if (!offsets) return null;
  const last = offsets.length - 1;
  return offsets.map((offset, i) => ({ offset, strokeDashoffset: String(1 - i / last), easing: 'linear' }));
}
