// A thumb joystick: drag the knob (at most 22 units out); it springs back.
import { inCircle } from './geometry';
import { alpha, MONO, text } from './paint';
import type { Toy } from './types';

export const REACH = 22;
export const CENTRE = { x: 74, y: 46 };

/** X and Y readings 1..1023 around 512, Y counting upwards. */
export function joystickReading(dx: number, dy: number): { x: number; y: number } {
  const clamp = (v: number) => Math.max(1, Math.min(1023, Math.round(v)));
  return { x: clamp(512 + (dx / REACH) * 511), y: clamp(512 - (dy / REACH) * 511) };
}

export function readingText(label: string, value: number): string {
  return `${label}:${String(value).padStart(4, ' ')}`;
}

export interface Joystick extends Toy {
  dx: number;
  dy: number;
  dragging: boolean;
  releasedAt: number;
  releasedFrom: { dx: number; dy: number };
  step(t: number): void;
}

export function createJoystick(): Joystick {
  const moveTo = (j: Joystick, x: number, y: number) => {
    let dx = x - CENTRE.x;
    let dy = y - CENTRE.y;
    const len = Math.hypot(dx, dy);
    if (len > REACH) {
      dx = (dx / len) * REACH;
      dy = (dy / len) * REACH;
    }
    j.dx = dx;
    j.dy = dy;
  };
  return {
    id: 'joystick',
    dx: 0,
    dy: 0,
    dragging: false,
    releasedAt: 0,
    releasedFrom: { dx: 0, dy: 0 },
    step(t) {
      if (this.dragging) return;
      // Damped spring back to the centre over about 0.35 s.
      const k = Math.max(0, 1 - (t - this.releasedAt) / 0.35);
      const wobble = k * k * Math.cos((1 - k) * 9);
      this.dx = this.releasedFrom.dx * wobble;
      this.dy = this.releasedFrom.dy * wobble;
    },
    down(x, y) {
      if (!inCircle(CENTRE.x, CENTRE.y, REACH + 16, x, y)) return false;
      this.dragging = true;
      moveTo(this, x, y);
      return true;
    },
    move(x, y) {
      if (!this.dragging) return false;
      moveTo(this, x, y);
      return true;
    },
    up(_x, _y, t) {
      if (!this.dragging) return false;
      this.dragging = false;
      this.releasedAt = t;
      this.releasedFrom = { dx: this.dx, dy: this.dy };
      return true;
    },
    draw(g, p, t) {
      this.step(t);
      g.beginPath();
      g.arc(CENTRE.x, CENTRE.y, REACH + 14, 0, Math.PI * 2);
      g.fillStyle = alpha(p.muted, 0.15);
      g.fill();
      g.strokeStyle = p.muted;
      g.lineWidth = 1;
      g.stroke();
      g.strokeStyle = alpha(p.muted, 0.5);
      g.beginPath();
      g.moveTo(CENTRE.x - REACH, CENTRE.y);
      g.lineTo(CENTRE.x + REACH, CENTRE.y);
      g.moveTo(CENTRE.x, CENTRE.y - REACH);
      g.lineTo(CENTRE.x, CENTRE.y + REACH);
      g.stroke();
      const kx = CENTRE.x + this.dx;
      const ky = CENTRE.y + this.dy;
      const knob = g.createRadialGradient(kx - 4, ky - 4, 2, kx, ky, 14);
      knob.addColorStop(0, alpha(p.accent, 0.75));
      knob.addColorStop(1, p.accent);
      g.beginPath();
      g.arc(kx, ky, 13, 0, Math.PI * 2);
      g.fillStyle = knob;
      g.fill();
      const r = joystickReading(this.dx, this.dy);
      g.beginPath();
      g.roundRect(136, 22, 84, 48, 5);
      g.fillStyle = alpha(p.text, 0.07);
      g.fill();
      text(g, readingText('X', r.x), 150, 36, p.text, 12, 'left', MONO, '700');
      text(g, readingText('Y', r.y), 150, 56, p.text, 12, 'left', MONO, '700');
    },
  };
}
