// The tribute skin's board: the trophy picture faded at both sides, the emblem
// and the lettering; a light sweep crosses the trophy every 6 s and when the
// pointer comes onto it, and pressing the trophy throws sparkles.
import { inRect, type Rect } from './geometry';
import { alpha } from './paint';
import type { Toy, ToyPalette, ToyServices } from './types';

export const BOARD_W = 199;
export const BOARD_H = 92;
export const SWEEP_EVERY_S = 6;
export const SWEEP_S = 0.9;
export const SPARKLE_S = 0.8;
export const SPARKLES_PER_PRESS = 5;
export const TROPHY: Rect = { x: 0, y: 0, w: 92, h: 92 };

export interface Sparkle {
  x: number;
  y: number;
  vx: number;
  vy: number;
  born: number;
}

/** Panel luminance below 128 asks for the dark lettering. */
export function isDarkBackground(color: string): boolean {
  const m = /^#?([0-9a-f]{6})$/i.exec(color.trim());
  if (!m) return false;
  const n = parseInt(m[1], 16);
  return 0.299 * ((n >> 16) & 255) + 0.587 * ((n >> 8) & 255) + 0.114 * (n & 255) < 128;
}

export interface TributeBoard extends Toy {
  sparkles: Sparkle[];
  sweepAt: number;
  /** Start of the light sweep running at `t` (periodic ones on the motion clock), or null. */
  sweepStart(t: number, motion?: number): number | null;
}

function fourPointStar(g: CanvasRenderingContext2D, x: number, y: number, r: number): void {
  g.beginPath();
  for (let i = 0; i < 8; i++) {
    const a = (i * Math.PI) / 4 - Math.PI / 2;
    const rr = i % 2 === 0 ? r : r * 0.32;
    g.lineTo(x + Math.cos(a) * rr, y + Math.sin(a) * rr);
  }
  g.closePath();
  g.fill();
}

export function createTributeBoard(services: ToyServices & { secondAccent(): string }): TributeBoard {
  return {
    id: 'tribute',
    size: { w: BOARD_W, h: BOARD_H },
    sparkles: [],
    sweepAt: -Infinity,
    sweepStart(t, motion = t) {
      if (t - this.sweepAt < SWEEP_S) return this.sweepAt;
      const periodic = Math.floor(motion / SWEEP_EVERY_S) * SWEEP_EVERY_S;
      return motion - periodic < SWEEP_S ? periodic : null;
    },
    enter(t) {
      if (this.sweepStart(t) === null) this.sweepAt = t;
    },
    down(x, y, t) {
      if (!inRect(TROPHY, x, y)) return false;
      for (let i = 0; i < SPARKLES_PER_PRESS; i++) {
        const a = services.random() * Math.PI * 2;
        const v = 20 + services.random() * 30;
        this.sparkles.push({ x, y, vx: Math.cos(a) * v, vy: Math.sin(a) * v - 15, born: t });
      }
      return true;
    },
    draw(g, p: ToyPalette, t, motion) {
      this.sparkles = this.sparkles.filter((s) => t - s.born < SPARKLE_S);
      const trophy = services.picture('trophy');
      const emblem = services.picture('emblem');
      const lettering = services.picture(isDarkBackground(p.bg) ? 'lettering-dark' : 'lettering');
      if (trophy) {
        g.save();
        g.drawImage(trophy, TROPHY.x, TROPHY.y, TROPHY.w, TROPHY.h);
        // Fade both sides into the panel.
        for (const [x0, x1] of [[0, 18], [TROPHY.w, TROPHY.w - 18]]) {
          const fade = g.createLinearGradient(x0, 0, x1, 0);
          fade.addColorStop(0, alpha(p.bg, 1));
          fade.addColorStop(1, alpha(p.bg, 0));
          g.fillStyle = fade;
          g.fillRect(Math.min(x0, x1), 0, 18, BOARD_H);
        }
        const start = this.sweepStart(t, motion);
        if (start !== null) {
          const f = Math.min(1, ((start === this.sweepAt ? t : motion) - start) / SWEEP_S);
          const cx = -30 + f * (TROPHY.w + 60);
          const sweep = g.createLinearGradient(cx - 20, 0, cx + 20, 0);
          sweep.addColorStop(0, 'rgba(255,255,255,0)');
          sweep.addColorStop(0.5, 'rgba(255,255,255,0.55)');
          sweep.addColorStop(1, 'rgba(255,255,255,0)');
          g.globalCompositeOperation = 'lighter';
          g.fillStyle = sweep;
          g.fillRect(TROPHY.x, TROPHY.y, TROPHY.w, TROPHY.h);
        }
        g.restore();
      }
      if (emblem) g.drawImage(emblem, 100, 6, 44, 44);
      if (lettering) g.drawImage(lettering, 96, 56, 100, 30);
      for (const s of this.sparkles) {
        const age = t - s.born;
        g.fillStyle = age < SPARKLE_S / 2 ? '#ffffff' : services.secondAccent();
        g.globalAlpha = 1 - age / SPARKLE_S;
        fourPointStar(g, s.x + s.vx * age, s.y + s.vy * age + 20 * age * age, 4.5);
        g.globalAlpha = 1;
      }
    },
  };
}
