// Eight slide switches with lamps: a byte to flip bit by bit.
import { hitIndex, type Rect } from './geometry';
import { alpha, lamp, MONO, roundRect, text } from './paint';
import type { Toy } from './types';

/** Switch rects, most significant bit on the left. */
export const SWITCH_RECTS: readonly Rect[] = Array.from({ length: 8 }, (_, i) => ({ x: 30 + i * 23, y: 34, w: 13, h: 26 }));

export function byteText(value: number): string {
  return `0x${value.toString(16).toUpperCase().padStart(2, '0')} = ${value}`;
}

export function createByteSwitches(): Toy & { value: number } {
  return {
    id: 'byte',
    value: 0xa5,
    down(x, y) {
      const i = hitIndex(SWITCH_RECTS, x, y, 4);
      if (i < 0) return false;
      this.value ^= 1 << (7 - i);
      return true;
    },
    draw(g, p) {
      SWITCH_RECTS.forEach((r, i) => {
        const on = ((this.value >> (7 - i)) & 1) === 1;
        lamp(g, r.x + r.w / 2, 20, 3.5, on, p.accent, p);
        roundRect(g, r.x, r.y, r.w, r.h, 3);
        g.fillStyle = alpha(p.muted, 0.18);
        g.fill();
        g.strokeStyle = p.muted;
        g.lineWidth = 1;
        g.stroke();
        roundRect(g, r.x + 2, on ? r.y + 2 : r.y + r.h / 2, r.w - 4, r.h / 2 - 2, 2);
        g.fillStyle = on ? p.accent : p.text;
        g.fill();
        text(g, String(7 - i), r.x + r.w / 2, 67, p.muted, 7, 'center', MONO, '500');
      });
      text(g, byteText(this.value), 120, 82, p.text, 10, 'center', MONO, '700');
    },
  };
}
