// Number and colour helpers shared by the chart's drawing, readouts and sidebar.

/**
 * A value as the readouts show it: "-" when not finite, whole numbers in plain
 * decimal, anything else with `decimals` places (0..9, else 3), never "-0.000".
 */
export function formatReadout(value: number | null | undefined, decimals: number = 3): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '-';
  if (Number.isInteger(value)) return String(value);
  const d = Number.isInteger(decimals) && decimals >= 0 && decimals <= 9 ? decimals : 3;
  const text = value.toFixed(d);
  return Number(text) === 0 ? (0).toFixed(d) : text;
}

/** Dark or white text for a "#rrggbb" background; white for anything unparsable. */
export function contrastText(background: string): string {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(background.trim());
  if (!m) return '#ffffff';
  const [r, g, b] = [m[1], m[2], m[3]].map((h) => parseInt(h, 16));
  const luminance = (0.299 * r + 0.587 * g + 0.114 * b) / 255;
  return luminance > 0.6 ? '#1c1c1e' : '#ffffff';
}

/** The display value of a raw sample: raw * gain + offset, null when there is none. */
export function displayValue(raw: number | null | undefined, gain: number | null, offset: number | null): number | null {
  if (typeof raw !== 'number' || !Number.isFinite(raw)) return null;
  return raw * (gain ?? 1) + (offset ?? 0);
}
