// A 74HC595: DATA sets the input bit, CLK shifts it in at the top.
import { inRect, type Rect } from './geometry';
import { button, chip, lamp } from './paint';
import type { Toy } from './types';

export const CLK_LIT_S = 0.2;
export const DATA_BUTTON: Rect = { x: 14, y: 56, w: 46, h: 20 };
export const CLK_BUTTON: Rect = { x: 66, y: 56, w: 38, h: 20 };

/** One clock: every bit moves one place down, the data bit enters at bit 7. */
export function shiftIn(register: number, data: number): number {
  return ((register >> 1) | (data << 7)) & 0xff;
}

export function createShiftRegister(): Toy & { register: number; data: number; clockAt: number | null } {
  return {
    id: 'shift',
    register: 0xb0,
    data: 1,
    clockAt: null,
    down(x, y, t) {
      if (inRect(DATA_BUTTON, x, y, 2)) this.data ^= 1;
      else if (inRect(CLK_BUTTON, x, y, 2)) {
        this.register = shiftIn(this.register, this.data);
        this.clockAt = t;
      } else return false;
      return true;
    },
    draw(g, p, t) {
      chip(g, 14, 22, 90, 22, 8, '74HC595', p);
      button(g, DATA_BUTTON, `DATA ${this.data}`, this.data === 1, p);
      button(g, CLK_BUTTON, 'CLK', this.clockAt !== null && t - this.clockAt < CLK_LIT_S, p);
      g.strokeStyle = p.muted;
      g.lineWidth = 1;
      for (let i = 0; i < 8; i++) {
        const x = 124 + i * 14;
        g.beginPath();
        g.moveTo(104, 33);
        g.lineTo(116, 33);
        g.stroke();
        lamp(g, x + 4, 33, 4.5, ((this.register >> (7 - i)) & 1) === 1, p.accent, p);
      }
      g.fillStyle = p.muted;
      g.font = '500 7px ui-monospace, monospace';
      g.textAlign = 'center';
      for (let i = 0; i < 8; i++) g.fillText(`Q${7 - i}`, 128 + i * 14, 50);
    },
  };
}
