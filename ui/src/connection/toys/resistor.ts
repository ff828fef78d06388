// A resistor whose three value bands step on click; current dots run along its leads.
import { hitIndex, type Rect } from './geometry';
import { alpha, roundRect, text } from './paint';
import type { Toy, ToyPalette } from './types';

export const BAND_COLORS = ['#1b1b1b', '#7a4a21', '#d0312d', '#f08a24', '#f2cf2a', '#2e9d4b', '#2f6fd6', '#8a4fc9', '#8b8b8b', '#f4f4f4'];
const GOLD = '#c9a43a';

export const BAND_RECTS: readonly Rect[] = [
  { x: 94, y: 30, w: 9, h: 28 },
  { x: 109, y: 30, w: 9, h: 28 },
  { x: 124, y: 30, w: 9, h: 28 },
];

/** Next value of band i: first band 1..9, second 0..9, multiplier 0..6. */
export function stepBand(bands: readonly number[], i: number): number[] {
  const next = [...bands];
  if (i === 0) next[0] = (bands[0] % 9) + 1;
  else if (i === 1) next[1] = (bands[1] + 1) % 10;
  else next[2] = (bands[2] + 1) % 7;
  return next;
}

function trim(n: number): string {
  return String(Math.round(n * 100) / 100);
}

/** "4.7 kΩ ±5%" style text of the bands. */
export function resistorText(bands: readonly number[]): string {
  const ohms = (bands[0] * 10 + bands[1]) * 10 ** bands[2];
  const value = ohms >= 1e6 ? `${trim(ohms / 1e6)} MΩ` : ohms >= 1e3 ? `${trim(ohms / 1e3)} kΩ` : `${ohms} Ω`;
  return `${value} ±5%`;
}

export function createResistor(): Toy & { bands: number[] } {
  return {
    id: 'resistor',
    bands: [4, 7, 2],
    down(x, y) {
      const i = hitIndex(BAND_RECTS, x, y, 2);
      if (i < 0) return false;
      this.bands = stepBand(this.bands, i);
      return true;
    },
    draw(g, p: ToyPalette, _t, motion) {
      const midY = 44;
      g.lineWidth = 2;
      g.strokeStyle = p.muted;
      g.beginPath();
      g.moveTo(14, midY);
      g.lineTo(80, midY);
      g.moveTo(160, midY);
      g.lineTo(226, midY);
      g.stroke();
      // Current dots along both leads.
      g.fillStyle = p.accent;
      for (let k = 0; k < 4; k++) {
        const f = (motion * 0.6 + k / 4) % 1;
        for (const [a, b] of [[14, 80], [160, 226]]) {
          g.beginPath();
          g.arc(a + (b - a) * f, midY, 1.8, 0, Math.PI * 2);
          g.fill();
        }
      }
      roundRect(g, 78, 28, 84, 32, 12);
      g.fillStyle = '#d8c19a';
      g.fill();
      g.strokeStyle = alpha(p.text, 0.35);
      g.lineWidth = 1;
      g.stroke();
      BAND_RECTS.forEach((r, i) => {
        const digit = this.bands[i];
        g.fillStyle = BAND_COLORS[digit];
        g.fillRect(r.x, r.y, r.w, r.h);
      });
      g.fillStyle = GOLD;
      g.fillRect(146, 30, 6, 28);
      text(g, resistorText(this.bands), 120, 78, p.text, 11, 'center', undefined, '700');
    },
  };
}
