// Small colour arithmetic: hex parsing, mixing and WCAG contrast.

export type Rgb = [number, number, number];

/** "#abc", "abc", "#aabbcc" or "aabbcc" (either case); null for anything else. */
export function parseHex(text: string): Rgb | null {
  const m = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(text.trim());
  if (!m) return null;
  let hex = m[1]!;
  if (hex.length === 3) hex = [...hex].map((c) => c + c).join('');
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)) as Rgb;
}

export function toHex([r, g, b]: Rgb): string {
  return (
    '#' +
    [r, g, b]
      .map((v) =>
        Math.round(Math.min(255, Math.max(0, v)))
          .toString(16)
          .padStart(2, '0'),
      )
      .join('')
  );
}

function rgb(c: string): Rgb {
  const v = parseHex(c);
  if (!v) throw new Error(`not a colour: ${c}`);
  return v;
}

/** `a` moved toward `b` by `t` (0 = a, 1 = b). */
export function mix(a: string, b: string, t: number): string {
  const x = rgb(a);
  const y = rgb(b);
  return toHex([0, 1, 2].map((i) => x[i]! + (y[i]! - x[i]!) * t) as Rgb);
}

export function luminance(c: string): number {
  const channel = (v: number) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  const [r, g, b] = rgb(c);
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

export function contrast(a: string, b: string): number {
  const la = luminance(a);
  const lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

/**
 * Moves `fg` away from the backgrounds (toward white on dark ones, black on
 * light ones) in small steps until it reaches `ratio` against all of them.
 */
export function ensureContrast(fg: string, backgrounds: readonly string[], ratio = 4.5): string {
  const darkest = backgrounds.reduce((d, b) => (luminance(b) < luminance(d) ? b : d), backgrounds[0]!);
  const target = luminance(darkest) < 0.18 ? '#ffffff' : '#000000';
  let color = fg;
  for (let step = 1; step <= 20 && backgrounds.some((b) => contrast(color, b) < ratio); step++) {
    color = mix(fg, target, step / 20);
  }
  return color;
}

/** The more legible of white and a given dark colour on `bg`. */
export function textOn(bg: string, dark: string): string {
  return contrast('#ffffff', bg) >= contrast(dark, bg) ? '#ffffff' : dark;
}

/** RGBA text of a hex colour; non-hex texts are returned unchanged. */
export function withAlpha(color: string, alpha: number): string {
  const v = parseHex(color);
  if (!v) return color;
  return `rgba(${v[0]},${v[1]},${v[2]},${alpha})`;
}
