// A pedestrian crossing: a click starts a 7-second cycle unless one runs.
import { button, lamp, roundRect } from './paint';
import type { Toy } from './types';

export const CYCLE_S = 7;
const HOUSING = '#2e3238';

export interface TrafficPhase {
  car: 'green' | 'yellow' | 'red' | 'redYellow';
  walk: boolean;
  /** The walk light blinks before it turns red. */
  blink: boolean;
  waiting: boolean;
}

/** The lights at `s` seconds into a cycle (null: idle). */
export function trafficPhase(s: number | null): TrafficPhase {
  if (s === null || s < 0 || s >= CYCLE_S) return { car: 'green', walk: false, blink: false, waiting: false };
  if (s < 1) return { car: 'green', walk: false, blink: false, waiting: true };
  if (s < 2.2) return { car: 'yellow', walk: false, blink: false, waiting: true };
  if (s < 4.6) return { car: 'red', walk: true, blink: false, waiting: true };
  if (s < 5.8) return { car: 'red', walk: true, blink: true, waiting: true };
  return { car: 'redYellow', walk: false, blink: false, waiting: true };
}

export function createTrafficLight(): Toy & { startedAt: number | null; running(t: number): boolean } {
  return {
    id: 'traffic',
    startedAt: null,
    running(t) {
      return this.startedAt !== null && t - this.startedAt < CYCLE_S;
    },
    down(_x, _y, t) {
      if (this.running(t)) return false;
      this.startedAt = t;
      return true;
    },
    draw(g, p, t) {
      const phase = trafficPhase(this.running(t) ? t - this.startedAt! : null);
      // Car light
      roundRect(g, 40, 8, 28, 76, 6);
      g.fillStyle = HOUSING;
      g.fill();
      g.strokeStyle = p.muted;
      g.lineWidth = 1;
      g.stroke();
      lamp(g, 54, 22, 8, phase.car === 'red' || phase.car === 'redYellow', '#e5484d', p);
      lamp(g, 54, 46, 8, phase.car === 'yellow' || phase.car === 'redYellow', '#f5b81f', p);
      lamp(g, 54, 70, 8, phase.car === 'green', '#30a46c', p);
      // Pedestrian light
      roundRect(g, 110, 20, 26, 52, 6);
      g.fillStyle = HOUSING;
      g.fill();
      g.stroke();
      const walkOn = phase.walk && (!phase.blink || Math.floor(t * 4) % 2 === 0);
      lamp(g, 123, 34, 7.5, !phase.walk, '#e5484d', p);
      lamp(g, 123, 58, 7.5, walkOn, '#30a46c', p);
      button(g, { x: 160, y: 36, w: 50, h: 22 }, 'WAIT', phase.waiting, p, 9);
    },
  };
}
