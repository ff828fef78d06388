// Axis ticks: a "nice" step for a range and a pixel length, the labelled
// major ticks and the unlabelled minor ones, as ratios along the axis.

export interface MajorTick {
  value: number;
  label: string;
  /** Position along the axis, 0 at lo and 1 at hi. */
  ratio: number;
}

export interface TickSet {
  step: number;
  multiple: number;
  major: MajorTick[];
  /** Positions (ratios) of the minor ticks, majors excluded. */
  minor: number[];
}

const MAX_MAJOR = 100;
const MAX_MINOR = 2000;

function spacingFor(lo: number, hi: number, integer: boolean): number {
  if (!integer) return 36;
  const digits = String(Math.round(Math.max(Math.abs(lo), Math.abs(hi)))).length;
  return Math.max(46, 6.5 * digits + 14);
}

function chooseStep(lo: number, hi: number, n: number, integer: boolean): { step: number; multiple: number } {
  const count = Math.min(99, Math.max(1, Math.floor(n / spacingFor(lo, hi, integer))));
  const raw = (hi - lo) / count;
  const magnitude = Math.pow(10, Math.floor(Math.log10(raw)));
  const multiples = integer && magnitude < 10 ? [1, 2, 5, 10] : [1, 2, 2.5, 5, 10];
  const multiple = multiples.find((m) => m * magnitude >= raw) ?? 10;
  let step = multiple * magnitude;
  if (integer) step = Math.max(1, step);
  return { step, multiple };
}

function labelOf(value: number, step: number, multiple: number, integer: boolean): string {
  if (integer) return String(Math.round(value));
  const abs = Math.abs(value);
  if (abs >= 100000 || (abs > 0 && abs < 0.001)) return value.toExponential(2);
  const decimals = Math.min(10, Math.max(2, -Math.floor(Math.log10(step)) + (multiple === 2.5 ? 1 : 0)));
  return value.toFixed(decimals);
}

/** Ticks for lo..hi over n pixels; null when the range or length is unusable. */
export function computeTicks(lo: number, hi: number, n: number, integer: boolean): TickSet | null {
  if (!Number.isFinite(lo) || !Number.isFinite(hi) || hi <= lo || !(n > 0)) return null;
  const { step, multiple } = chooseStep(lo, hi, n, integer);
  const span = hi - lo;

  const major: MajorTick[] = [];
  const first = Math.ceil(lo / step - 1e-10);
  const last = Math.floor(hi / step + 1e-10);
  for (let i = first; i <= last && major.length < MAX_MAJOR; i++) {
    const value = Number((i * step).toPrecision(12)) + 0; // + 0 turns -0 into 0
    major.push({ value, label: labelOf(value, step, multiple, integer), ratio: (value - lo) / span });
  }

  const minor: number[] = [];
  const subdivisions = multiple === 2 ? 4 : 5;
  const minorStep = step / subdivisions;
  const minorAllowed = !integer || (Number.isInteger(minorStep) && minorStep >= 1);
  if (minorAllowed) {
    const from = Math.ceil(lo / minorStep - 1e-10);
    const to = Math.floor(hi / minorStep + 1e-10);
    for (let k = from; k <= to && minor.length < MAX_MINOR; k++) {
      if (k % subdivisions === 0) continue;
      const ratio = (k * minorStep - lo) / span;
      if (ratio >= 0 && ratio <= 1) minor.push(ratio);
    }
  }
  return { step, multiple, major, minor };
}
