// Four seven-segment digits showing "C0DE"; any segment toggles on click.
import { hitIndex, type Rect } from './geometry';
import { alpha } from './paint';
import type { Toy } from './types';

// Segment order a b c d e f g, as bits 0..6.
const SEG = { a: 1, b: 2, c: 4, d: 8, e: 16, f: 32, g: 64 };
export const INITIAL_DIGITS = [
  SEG.a | SEG.d | SEG.e | SEG.f, // C
  SEG.a | SEG.b | SEG.c | SEG.d | SEG.e | SEG.f, // 0
  SEG.b | SEG.c | SEG.d | SEG.e | SEG.g, // d
  SEG.a | SEG.d | SEG.e | SEG.f | SEG.g, // E
];

const DW = 22; // digit width
const DH = 44; // digit height
const T = 5; // segment thickness

/** Segment rects of digit n, in a b c d e f g order. */
export function segmentRects(n: number): Rect[] {
  const x = 46 + n * 40;
  const y = 24;
  const half = DH / 2;
  return [
    { x: x + T, y, w: DW - 2 * T, h: T },
    { x: x + DW - T, y: y + T, w: T, h: half - T },
    { x: x + DW - T, y: y + half, w: T, h: half - T },
    { x: x + T, y: y + DH - T, w: DW - 2 * T, h: T },
    { x, y: y + half, w: T, h: half - T },
    { x, y: y + T, w: T, h: half - T },
    { x: x + T, y: y + half - T / 2, w: DW - 2 * T, h: T },
  ];
}

export function createSevenSegment(): Toy & { digits: number[] } {
  return {
    id: 'segments',
    digits: [...INITIAL_DIGITS],
    down(x, y) {
      for (let n = 0; n < 4; n++) {
        const s = hitIndex(segmentRects(n), x, y, 2);
        if (s >= 0) {
          this.digits[n] ^= 1 << s;
          return true;
        }
      }
      return false;
    },
    draw(g, p) {
      g.fillStyle = alpha(p.text, 0.06);
      g.beginPath();
      g.roundRect(34, 12, 172, 68, 6);
      g.fill();
      for (let n = 0; n < 4; n++) {
        segmentRects(n).forEach((r, s) => {
          const on = ((this.digits[n] >> s) & 1) === 1;
          g.fillStyle = on ? p.accent : alpha(p.muted, 0.16);
          g.beginPath();
          g.roundRect(r.x, r.y, r.w, r.h, 2);
          g.fill();
        });
      }
    },
  };
}
