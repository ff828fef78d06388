// Small drawing helpers shared by the toys.
import type { ToyPalette } from './types';

export const MONO = 'ui-monospace, "SF Mono", Menlo, Consolas, monospace';
export const SANS = 'system-ui, -apple-system, "Segoe UI", sans-serif';

export function roundRect(g: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  g.beginPath();
  g.roundRect(x, y, w, h, r);
}

export function text(
  g: CanvasRenderingContext2D,
  s: string,
  x: number,
  y: number,
  color: string,
  size = 9,
  align: CanvasTextAlign = 'center',
  font = SANS,
  weight = '600',
): void {
  g.fillStyle = color;
  g.font = `${weight} ${size}px ${font}`;
  g.textAlign = align;
  g.textBaseline = 'middle';
  g.fillText(s, x, y);
}

/** A colour with an alpha, from a #rgb or #rrggbb text (others pass through). */
export function alpha(color: string, a: number): string {
  const m = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(color.trim());
  if (!m) return color;
  let h = m[1];
  if (h.length === 3) h = h.replace(/./g, (c) => c + c);
  const n = parseInt(h, 16);
  return `rgba(${(n >> 16) & 255},${(n >> 8) & 255},${n & 255},${a})`;
}

/** A lamp: a filled circle with a soft glow when lit. */
export function lamp(g: CanvasRenderingContext2D, x: number, y: number, r: number, on: boolean, color: string, p: ToyPalette): void {
  if (on) {
    const glow = g.createRadialGradient(x, y, 0, x, y, r * 2.6);
    glow.addColorStop(0, alpha(color, 0.55));
    glow.addColorStop(1, alpha(color, 0));
    g.fillStyle = glow;
    g.beginPath();
    g.arc(x, y, r * 2.6, 0, Math.PI * 2);
    g.fill();
  }
  g.beginPath();
  g.arc(x, y, r, 0, Math.PI * 2);
  g.fillStyle = on ? color : alpha(p.muted, 0.25);
  g.fill();
  g.lineWidth = 1;
  g.strokeStyle = on ? color : p.muted;
  g.stroke();
}

/** A rounded button with a label; `on` fills it with the accent. */
export function button(g: CanvasRenderingContext2D, r: { x: number; y: number; w: number; h: number }, label: string, on: boolean, p: ToyPalette, size = 8): void {
  roundRect(g, r.x, r.y, r.w, r.h, 3);
  g.fillStyle = on ? p.accent : alpha(p.muted, 0.12);
  g.fill();
  g.lineWidth = 1;
  g.strokeStyle = on ? p.accent : p.muted;
  g.stroke();
  text(g, label, r.x + r.w / 2, r.y + r.h / 2 + 0.5, on ? p.bg : p.text, size);
}

/** A chip body with pins above and below. */
export function chip(g: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, pins: number, label: string, p: ToyPalette): void {
  g.strokeStyle = p.muted;
  g.lineWidth = 1.2;
  const step = w / pins;
  for (let i = 0; i < pins; i++) {
    const px = x + step * (i + 0.5);
    g.beginPath();
    g.moveTo(px, y - 4);
    g.lineTo(px, y);
    g.moveTo(px, y + h);
    g.lineTo(px, y + h + 4);
    g.stroke();
  }
  roundRect(g, x, y, w, h, 2);
  g.fillStyle = alpha(p.text, 0.85);
  g.fill();
  g.beginPath();
  g.arc(x + 5, y + h / 2, 2, -Math.PI / 2, Math.PI / 2);
  g.fillStyle = alpha(p.bg, 0.5);
  g.fill();
  text(g, label, x + w / 2, y + h / 2 + 0.5, p.bg, 8, 'center', MONO, '700');
}
