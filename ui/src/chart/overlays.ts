// Marks drawn over the traces, inside the plot: the two measurement cursors
// (dashed lines tagged A and B) with, in the PNG export, a box of their
// readings at the plot's bottom-left (away from the newest data), and the
// trigger's level line and point.
import type { WaveSummary } from '../bridge/types';
import { formatReadout } from './format';
import { xOf, yOf, type Rect } from './geometry';
import { deltas, type MeasureSnapshot } from './measure';
import { formatDuration, formatHertz } from './timeAxis';

export const CURSOR_COLORS = { a: '#e5a50a', b: '#26a269' } as const;

export interface OverlayInput {
  start: number;
  end: number;
  min: number;
  max: number;
  summary: WaveSummary;
  measure: MeasureSnapshot | null;
  trigger: { level: number; sample: number | null; color: string } | null;
  readoutDecimals: number;
  xAxis: 'samples' | 'time';
  textColor: string;
  background: string;
  font: string;
}

/** The lines of the cursor readings: Δx, 1/Δt, then Δy per visible channel. */
export function measureLines(m: MeasureSnapshot, summary: WaveSummary, xAxis: 'samples' | 'time', decimals: number): { text: string; color: string | null }[] {
  const { a, b } = m.readings;
  if (!a || !b) return [];
  const d = deltas(a, b);
  const dx = xAxis === 'time' && d.seconds !== null ? `Δt ${formatDuration(d.seconds)}` : `ΔN ${d.samples}`;
  const second = xAxis === 'time' ? `ΔN ${d.samples}` : d.seconds !== null ? `Δt ${formatDuration(d.seconds)}` : '';
  const lines: { text: string; color: string | null }[] = [{ text: [dx, second].filter(Boolean).join('  '), color: null }];
  if (d.hertz !== null) lines.push({ text: `1/Δt ${formatHertz(d.hertz)}`, color: null });
  summary.channels.forEach((c, i) => {
    if (!c.visible) return;
    lines.push({ text: `Δ${c.name} ${formatReadout(d.dy[i] ?? null, decimals)}`, color: c.color });
  });
  return lines;
}

export function drawOverlays(ctx: CanvasRenderingContext2D, plot: Rect, input: OverlayInput, exportMode: boolean): void {
  const bottom = plot.top + plot.height;
  if (input.trigger) {
    const t = input.trigger;
    ctx.strokeStyle = t.color;
    ctx.globalAlpha = 0.7;
    ctx.setLineDash([1, 3]);
    const y = Math.round(yOf(plot, input.min, input.max, t.level)) + 0.5;
    ctx.beginPath();
    ctx.moveTo(plot.left, y);
    ctx.lineTo(plot.left + plot.width, y);
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.globalAlpha = 1;
    if (t.sample !== null && t.sample >= input.start && t.sample <= input.end) {
      const x = xOf(plot, input.start, input.end, t.sample);
      ctx.fillStyle = t.color;
      ctx.beginPath();
      ctx.moveTo(x - 5, plot.top);
      ctx.lineTo(x + 5, plot.top);
      ctx.lineTo(x, plot.top + 7);
      ctx.closePath();
      ctx.fill();
    }
  }

  const m = input.measure;
  if (!m?.enabled) return;
  ctx.font = input.font;
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'center';
  for (const id of ['a', 'b'] as const) {
    const s = m[id];
    if (s === null || s < input.start || s > input.end) continue;
    const x = Math.round(xOf(plot, input.start, input.end, Math.round(s))) + 0.5;
    ctx.strokeStyle = CURSOR_COLORS[id];
    ctx.lineWidth = m.active === id ? 1.5 : 1;
    ctx.setLineDash([6, 3]);
    ctx.beginPath();
    ctx.moveTo(x, plot.top);
    ctx.lineTo(x, bottom);
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.lineWidth = 1;
    ctx.fillStyle = CURSOR_COLORS[id];
    ctx.fillRect(x - 8, bottom - 18, 16, 16);
    ctx.fillStyle = '#ffffff';
    ctx.fillText(id.toUpperCase(), x, bottom - 10);
  }

  if (!exportMode) return;
  const lines = measureLines(m, input.summary, input.xAxis, input.readoutDecimals);
  if (lines.length === 0) return;
  ctx.textAlign = 'left';
  const w = Math.min(plot.width - 8, Math.max(...lines.map((l) => ctx.measureText(l.text).width)) + 14);
  const h = lines.length * 16 + 6;
  const left = plot.left + 4;
  const top = bottom - 24 - h;
  ctx.fillStyle = input.background;
  ctx.globalAlpha = 0.88;
  ctx.fillRect(left, top, w, h);
  ctx.globalAlpha = 1;
  lines.forEach((l, i) => {
    ctx.fillStyle = l.color ?? input.textColor;
    ctx.fillText(l.text, left + 7, top + 11 + i * 16, w - 10);
  });
}
