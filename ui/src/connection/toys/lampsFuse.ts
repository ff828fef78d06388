// Four lamps on one fuse: all four on for 0.8 s blows it; a click on the
// blown fuse puts in a new one.
import { hitIndex, inRect, type Rect } from './geometry';
import { alpha, lamp } from './paint';
import type { Toy } from './types';

export const BLOW_AFTER_S = 0.8;
export const SWITCH_RECTS: readonly Rect[] = Array.from({ length: 4 }, (_, i) => ({ x: 92 + i * 36, y: 64, w: 22, h: 14 }));
export const FUSE_RECT: Rect = { x: 22, y: 20, w: 40, h: 14 };

export interface LampsFuse extends Toy {
  on: boolean[];
  blown: boolean;
  blownAt: number;
  allOnSince: number | null;
  step(t: number): void;
  /** 0 (cold) to 1 (about to blow). */
  heat(t: number): number;
}

export function createLampsFuse(): LampsFuse {
  return {
    id: 'fuse',
    on: [true, false, false, false],
    blown: false,
    blownAt: 0,
    allOnSince: null,
    step(t) {
      if (this.blown) return;
      if (this.on.every(Boolean)) {
        this.allOnSince ??= t;
        if (t - this.allOnSince >= BLOW_AFTER_S) {
          this.blown = true;
          this.blownAt = t;
          this.allOnSince = null;
        }
      } else this.allOnSince = null;
    },
    heat(t) {
      if (this.blown) return 1;
      return this.allOnSince === null ? 0 : Math.min(1, (t - this.allOnSince) / BLOW_AFTER_S);
    },
    down(x, y, t) {
      this.step(t);
      if (this.blown) {
        if (!inRect(FUSE_RECT, x, y, 4)) return false;
        this.blown = false;
        this.on = [false, false, false, false];
        return true;
      }
      const i = hitIndex(SWITCH_RECTS, x, y, 3);
      if (i < 0) return false;
      this.on[i] = !this.on[i];
      this.step(t);
      return true;
    },
    draw(g, p, t) {
      this.step(t);
      const heat = this.heat(t);
      // Supply rail and returns
      g.strokeStyle = p.muted;
      g.lineWidth = 1.5;
      g.beginPath();
      g.moveTo(8, 27);
      g.lineTo(22, 27);
      g.moveTo(62, 27);
      g.lineTo(222, 27);
      g.moveTo(8, 27);
      g.lineTo(8, 86);
      g.lineTo(222, 86);
      g.stroke();
      // Fuse
      g.beginPath();
      g.roundRect(FUSE_RECT.x, FUSE_RECT.y, FUSE_RECT.w, FUSE_RECT.h, 6);
      g.fillStyle = alpha(p.muted, 0.15);
      g.fill();
      g.strokeStyle = p.text;
      g.lineWidth = 1;
      g.stroke();
      const wireColor = this.blown ? alpha(p.muted, 0.5) : heat > 0 ? `rgb(${150 + 105 * heat},${Math.round(120 - 60 * heat)},40)` : p.accent;
      g.strokeStyle = wireColor;
      g.lineWidth = 1.5 + heat;
      g.beginPath();
      if (this.blown) {
        g.moveTo(25, 27);
        g.lineTo(38, 24);
        g.moveTo(46, 30);
        g.lineTo(59, 27);
      } else {
        g.moveTo(25, 27);
        g.lineTo(59, 27);
      }
      g.stroke();
      if (this.blown) {
        const age = t - this.blownAt;
        for (let k = 0; k < 3; k++) {
          const f = (age * 0.5 + k / 3) % 1;
          g.beginPath();
          g.arc(42 + Math.sin(f * 6 + k) * 4, 18 - f * 16, 3 + f * 5, 0, Math.PI * 2);
          g.fillStyle = alpha(p.muted, 0.45 * (1 - f));
          g.fill();
        }
      }
      for (let i = 0; i < 4; i++) {
        const x = 103 + i * 36;
        const lit = this.on[i] && !this.blown;
        g.strokeStyle = p.muted;
        g.lineWidth = 1.2;
        g.beginPath();
        g.moveTo(x, 27);
        g.lineTo(x, 38);
        g.moveTo(x, 54);
        g.lineTo(x, 64);
        g.moveTo(x, 78);
        g.lineTo(x, 86);
        g.stroke();
        lamp(g, x, 46, 7, lit, '#f5c542', p);
        const r = SWITCH_RECTS[i];
        g.beginPath();
        g.roundRect(r.x, r.y, r.w, r.h, 7);
        g.fillStyle = this.on[i] ? p.accent : alpha(p.muted, 0.25);
        g.fill();
        g.beginPath();
        g.arc(this.on[i] ? r.x + r.w - 7 : r.x + 7, r.y + 7, 5, 0, Math.PI * 2);
        g.fillStyle = p.bg;
        g.fill();
      }
    },
  };
}
