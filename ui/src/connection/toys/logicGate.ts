// A logic gate with two inputs: click A or B to flip it, the gate to change its kind.
import { inRect, type Rect } from './geometry';
import { alpha, MONO, text } from './paint';
import type { Toy, ToyPalette } from './types';

export const GATES = ['AND', 'OR', 'XOR', 'NAND', 'NOR'] as const;
export type Gate = (typeof GATES)[number];

export function gateOutput(gate: Gate, a: number, b: number): number {
  switch (gate) {
    case 'AND':
      return a & b;
    case 'OR':
      return a | b;
    case 'XOR':
      return a ^ b;
    case 'NAND':
      return (a & b) ^ 1;
    case 'NOR':
      return (a | b) ^ 1;
  }
}

export const INPUT_A: Rect = { x: 14, y: 18, w: 44, h: 20 };
export const INPUT_B: Rect = { x: 14, y: 52, w: 44, h: 20 };
export const GATE_BODY: Rect = { x: 96, y: 22, w: 52, h: 46 };

function gatePath(g: CanvasRenderingContext2D, gate: Gate): void {
  const { x, y, w, h } = GATE_BODY;
  g.beginPath();
  if (gate === 'AND' || gate === 'NAND') {
    g.moveTo(x, y);
    g.lineTo(x + w / 2, y);
    g.arc(x + w / 2, y + h / 2, h / 2, -Math.PI / 2, Math.PI / 2);
    g.lineTo(x, y + h);
    g.closePath();
  } else {
    g.moveTo(x, y);
    g.quadraticCurveTo(x + w * 0.7, y, x + w, y + h / 2);
    g.quadraticCurveTo(x + w * 0.7, y + h, x, y + h);
    g.quadraticCurveTo(x + 12, y + h / 2, x, y);
    g.closePath();
  }
}

export function createLogicGate(): Toy & { gate: Gate; a: number; b: number } {
  return {
    id: 'gate',
    gate: 'AND',
    a: 1,
    b: 0,
    down(x, y) {
      if (inRect(INPUT_A, x, y, 3)) this.a ^= 1;
      else if (inRect(INPUT_B, x, y, 3)) this.b ^= 1;
      else if (inRect(GATE_BODY, x, y, 4)) this.gate = GATES[(GATES.indexOf(this.gate) + 1) % GATES.length];
      else return false;
      return true;
    },
    draw(g, p: ToyPalette) {
      const out = gateOutput(this.gate, this.a, this.b);
      const wire = (on: number) => (on ? p.accent : alpha(p.muted, 0.6));
      const { x, y, w, h } = GATE_BODY;
      g.lineWidth = 2.2;
      g.strokeStyle = wire(this.a);
      g.beginPath();
      g.moveTo(58, y + 12);
      g.lineTo(x + 6, y + 12);
      g.stroke();
      g.strokeStyle = wire(this.b);
      g.beginPath();
      g.moveTo(58, y + h - 12);
      g.lineTo(x + 6, y + h - 12);
      g.stroke();
      const bubble = this.gate === 'NAND' || this.gate === 'NOR';
      g.strokeStyle = wire(out);
      g.beginPath();
      g.moveTo(x + w + (bubble ? 8 : 0), y + h / 2);
      g.lineTo(196, y + h / 2);
      g.stroke();
      if (this.gate === 'XOR') {
        g.strokeStyle = p.text;
        g.lineWidth = 1.6;
        g.beginPath();
        g.moveTo(x - 6, y);
        g.quadraticCurveTo(x + 6, y + h / 2, x - 6, y + h);
        g.stroke();
      }
      gatePath(g, this.gate);
      g.fillStyle = alpha(p.accent, 0.1);
      g.fill();
      g.lineWidth = 1.6;
      g.strokeStyle = p.text;
      g.stroke();
      if (bubble) {
        g.beginPath();
        g.arc(x + w + 4, y + h / 2, 4, 0, Math.PI * 2);
        g.stroke();
      }
      text(g, this.gate, x + w / 2 - 4, y + h / 2 + 0.5, p.text, 9, 'center', MONO, '700');
      for (const [r, name, v] of [[INPUT_A, 'A', this.a], [INPUT_B, 'B', this.b]] as const) {
        g.beginPath();
        g.roundRect(r.x, r.y, r.w, r.h, 4);
        g.fillStyle = v ? p.accent : alpha(p.muted, 0.14);
        g.fill();
        text(g, `${name}=${v}`, r.x + r.w / 2, r.y + r.h / 2 + 0.5, v ? p.bg : p.text, 10, 'center', MONO, '700');
      }
      g.beginPath();
      g.arc(206, y + h / 2, 8, 0, Math.PI * 2);
      g.fillStyle = out ? p.accent : alpha(p.muted, 0.2);
      g.fill();
      text(g, String(out), 224, y + h / 2 + 0.5, p.text, 10, 'center', MONO, '700');
    },
  };
}
