// Two dice: a click rolls them for 700 ms, the faces changing every 60 ms.
import { alpha, roundRect } from './paint';
import type { Toy, ToyPalette, ToyServices } from './types';

export const ROLL_S = 0.7;
export const FACE_STEP_S = 0.06;

const PIPS: Record<number, [number, number][]> = {
  1: [[0, 0]],
  2: [[-1, -1], [1, 1]],
  3: [[-1, -1], [0, 0], [1, 1]],
  4: [[-1, -1], [1, -1], [-1, 1], [1, 1]],
  5: [[-1, -1], [1, -1], [0, 0], [-1, 1], [1, 1]],
  6: [[-1, -1], [1, -1], [-1, 0], [1, 0], [-1, 1], [1, 1]],
};

export interface Dice extends Toy {
  faces: [number, number];
  rollAt: number | null;
  step(t: number): void;
}

export function createDice(services: ToyServices): Dice {
  const face = () => 1 + Math.floor(services.random() * 6);
  let lastTick = -1;
  return {
    id: 'dice',
    faces: [5, 2],
    rollAt: null,
    step(t) {
      if (this.rollAt === null) return;
      const elapsed = Math.min(t - this.rollAt, ROLL_S);
      const tick = Math.floor(elapsed / FACE_STEP_S);
      if (tick !== lastTick) {
        lastTick = tick;
        this.faces = [face(), face()];
      }
      if (t - this.rollAt >= ROLL_S) this.rollAt = null;
    },
    down(_x, _y, t) {
      this.step(t);
      this.rollAt = t;
      lastTick = -1;
      this.step(t);
      return true;
    },
    draw(g, p: ToyPalette, t) {
      this.step(t);
      const rolling = this.rollAt !== null;
      this.faces.forEach((n, i) => {
        const cx = 86 + i * 68;
        const cy = 46;
        g.save();
        g.translate(cx, cy);
        if (rolling) g.rotate(Math.sin(t * 40 + i) * 0.25);
        roundRect(g, -22, -22, 44, 44, 8);
        g.fillStyle = alpha(p.bg, 1);
        g.fill();
        g.lineWidth = 1.5;
        g.strokeStyle = p.text;
        g.stroke();
        g.fillStyle = n === 1 ? p.accent : p.text;
        for (const [dx, dy] of PIPS[n]) {
          g.beginPath();
          g.arc(dx * 11, dy * 11, 4, 0, Math.PI * 2);
          g.fill();
        }
        g.restore();
      });
    },
  };
}
