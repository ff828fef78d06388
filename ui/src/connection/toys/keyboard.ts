// One octave of keys; each click plays a square-wave tone through the host.
import { inRect, type Rect } from './geometry';
import { alpha } from './paint';
import type { Toy, ToyServices } from './types';

export const BASE_HZ = 261.63;
export const LIT_S = 0.25;

export function keyFrequency(semitones: number): number {
  return BASE_HZ * 2 ** (semitones / 12);
}

interface Key extends Rect {
  semitones: number;
  black: boolean;
}

const WHITE_SEMIS = [0, 2, 4, 5, 7, 9, 11, 12];
const KW = 24;
const X0 = 24;
export const KEYS: readonly Key[] = [
  ...WHITE_SEMIS.map((s, i) => ({ x: X0 + i * KW, y: 10, w: KW, h: 72, semitones: s, black: false })),
  // Black keys after C, D, F, G and A.
  ...[[0, 1], [1, 3], [3, 6], [4, 8], [5, 10]].map(([i, s]) => ({ x: X0 + (i + 1) * KW - 8, y: 10, w: 16, h: 44, semitones: s, black: true })),
];

/** The key under a point: black keys lie on top. */
export function keyAt(x: number, y: number): Key | null {
  return KEYS.find((k) => k.black && inRect(k, x, y)) ?? KEYS.find((k) => !k.black && inRect(k, x, y)) ?? null;
}

export function createKeyboard(services: ToyServices): Toy & { lit: { key: Key; at: number } | null } {
  return {
    id: 'keyboard',
    lit: null,
    down(x, y, t) {
      const key = keyAt(x, y);
      if (!key) return false;
      services.tone(keyFrequency(key.semitones));
      this.lit = { key, at: t };
      return true;
    },
    draw(g, p, t) {
      const lit = this.lit && t - this.lit.at < LIT_S ? this.lit.key : null;
      for (const black of [false, true]) {
        for (const k of KEYS) {
          if (k.black !== black) continue;
          g.beginPath();
          g.roundRect(k.x + 0.5, k.y, k.w - 1, k.h, [0, 0, 3, 3]);
          g.fillStyle = k === lit ? p.accent : black ? p.text : alpha(p.bg, 1);
          g.fill();
          g.lineWidth = 1;
          g.strokeStyle = alpha(p.text, 0.45);
          g.stroke();
        }
      }
    },
  };
}
