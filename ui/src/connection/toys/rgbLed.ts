// An RGB LED: three buttons switch its colours, the LED glows in the mix.
import { hitIndex, type Rect } from './geometry';
import { alpha, button } from './paint';
import type { Toy } from './types';

export const CHANNEL_RECTS: readonly Rect[] = [
  { x: 150, y: 14, w: 56, h: 18 },
  { x: 150, y: 37, w: 56, h: 18 },
  { x: 150, y: 60, w: 56, h: 18 },
];

/** The LED's colour from its three channels, null when dark. */
export function ledColor(on: readonly boolean[]): string | null {
  if (!on.some(Boolean)) return null;
  return `rgb(${on[0] ? 255 : 0},${on[1] ? 255 : 0},${on[2] ? 255 : 0})`;
}

export function createRgbLed(): Toy & { on: boolean[] } {
  return {
    id: 'rgb',
    on: [true, false, true],
    down(x, y) {
      const i = hitIndex(CHANNEL_RECTS, x, y, 2);
      if (i < 0) return false;
      this.on[i] = !this.on[i];
      return true;
    },
    draw(g, p, _t, motion) {
      const color = ledColor(this.on);
      const cx = 84;
      const cy = 38;
      if (color) {
        const pulse = 0.85 + 0.15 * Math.sin(motion * 3);
        const glow = g.createRadialGradient(cx, cy, 2, cx, cy, 44 * pulse);
        glow.addColorStop(0, color.replace('rgb', 'rgba').replace(')', ',0.65)'));
        glow.addColorStop(1, color.replace('rgb', 'rgba').replace(')', ',0)'));
        g.fillStyle = glow;
        g.beginPath();
        g.arc(cx, cy, 44, 0, Math.PI * 2);
        g.fill();
      }
      // Legs
      g.strokeStyle = p.muted;
      g.lineWidth = 1.5;
      for (const dx of [-9, -3, 3, 9]) {
        g.beginPath();
        g.moveTo(cx + dx, 56);
        g.lineTo(cx + dx, dx === -3 ? 86 : 80);
        g.stroke();
      }
      // Dome
      g.beginPath();
      g.moveTo(cx - 15, 56);
      g.lineTo(cx - 15, cy);
      g.arc(cx, cy, 15, Math.PI, 0);
      g.lineTo(cx + 15, 56);
      g.closePath();
      g.fillStyle = color ?? alpha(p.muted, 0.25);
      g.fill();
      g.strokeStyle = alpha(p.text, 0.5);
      g.lineWidth = 1;
      g.stroke();
      g.fillStyle = 'rgba(255,255,255,0.45)';
      g.beginPath();
      g.ellipse(cx - 6, cy - 4, 3, 7, 0.3, 0, Math.PI * 2);
      g.fill();
      g.fillStyle = alpha(p.muted, 0.5);
      g.fillRect(cx - 18, 55, 36, 3);
      const tints = ['#e5484d', '#30a46c', '#3e63dd'];
      CHANNEL_RECTS.forEach((r, i) => {
        button(g, r, ['R', 'G', 'B'][i], this.on[i], { ...p, accent: tints[i], bg: '#ffffff' }, 9);
      });
    },
  };
}
