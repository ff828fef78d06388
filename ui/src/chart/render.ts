// Drawing of the chart on a 2D canvas: background, grid and ticks, axis
// labels, the traces of the view, the hover crosshair and its X badge, and in
// export mode the overview bar, the legend and the status badge.
import type { PackedTrace, PackedView, WaveSummary } from '../bridge/types';
import type { ChartColors } from './colors';
import { contrastText, displayValue, formatReadout } from './format';
import { plotRect, xOf, type Rect } from './geometry';
import { computeTicks, type TickSet } from './ticks';
import { badgeParts, lowerBound, overviewModel, upperBound } from './viewModel';

export interface ChartFrame {
  width: number;
  height: number;
  dpr: number;
  start: number;
  end: number;
  min: number;
  max: number;
  summary: WaveSummary;
  view: PackedView | null;
  cursor: { sample: number; values: (number | null)[] } | null;
  cursorY: number | null;
  readoutDecimals: number;
  majorGridOpacity: number;
  minorGridOpacity: number;
  colors: ChartColors;
  status: string;
  /** X ticks given by the caller (the time axis); computed over the samples when absent. */
  xTicks?: TickSet | null;
  /** Text of the cursor's X badge; the sample number when absent. */
  cursorLabel?: (sample: number) => string;
  /** Drawn over the traces, clipped to the plot (measurement cursors, trigger mark). */
  overlay?: (ctx: CanvasRenderingContext2D, plot: Rect, exportMode: boolean) => void;
}

export interface YReadout {
  text: string;
  left: number;
  top: number;
  width: number;
}

export const LABEL_FONT = '500 12px -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';
export const BADGE_FONT = '600 11px "Cascadia Code", Consolas, -apple-system, sans-serif';

/** Device pixel ratio as the chart uses it: at most 3, 1 when unknown. */
export function chartDpr(raw: number | undefined): number {
  return typeof raw === 'number' && Number.isFinite(raw) && raw > 0 ? Math.min(3, raw) : 1;
}

/** Where a trace walk sends its pixels: a line starts at `move` and continues with each `line`. */
export interface PathSink {
  move(x: number, y: number): void;
  line(x: number, y: number): void;
}

/**
 * Walks the visible channels' traces in surface pixels, calling `begin` with
 * each trace's colour and then the sink for its points: a NaN value ends a
 * line and the next point starts a new one. Only the points inside the
 * window and one on either side are visited, so the overscan the view holds
 * for panning costs nothing here.
 */
export function walkTraces(frame: ChartFrame, plot: Rect, begin: (color: string) => PathSink): void {
  if (!frame.view) return;
  const kx = plot.width / Math.max(1, frame.end - frame.start);
  const ky = plot.height / Math.max(1e-20, frame.max - frame.min);
  for (const trace of frame.view.traces) {
    const channel = frame.summary.channels[trace.channel];
    if (!channel || !channel.visible || trace.xs.length === 0) continue;
    walkTrace(trace, frame, plot, kx, ky, begin(channel.color));
  }
}

function walkTrace(trace: PackedTrace, frame: ChartFrame, plot: Rect, kx: number, ky: number, sink: PathSink): void {
  const { xs, ys } = trace;
  const from = Math.max(0, lowerBound(xs, frame.start) - 1);
  const to = Math.min(xs.length, upperBound(xs, frame.end) + 1);
  let open = false;
  for (let i = from; i < to; i++) {
    const y = ys[i];
    if (y !== y) {
      open = false;
      continue;
    }
    const px = plot.left + (xs[i] - frame.start) * kx;
    const py = plot.top + (frame.max - y) * ky;
    if (open) sink.line(px, py);
    else {
      sink.move(px, py);
      open = true;
    }
  }
}

/** Strokes the traces on a 2D context, one path per channel. */
function strokeTraces(ctx: CanvasRenderingContext2D, frame: ChartFrame, plot: Rect): void {
  ctx.lineWidth = 1.5;
  ctx.lineJoin = 'round';
  let pending = false;
  let lonePoint: [number, number] | null = null;
  const sink: PathSink = {
    move(x, y) {
      // A piece of one point still shows, as a short dash.
      if (lonePoint) ctx.lineTo(lonePoint[0] + 0.5, lonePoint[1]);
      ctx.moveTo(x, y);
      lonePoint = [x, y];
    },
    line(x, y) {
      ctx.lineTo(x, y);
      lonePoint = null;
    },
  };
  const finish = () => {
    if (!pending) return;
    if (lonePoint) ctx.lineTo(lonePoint[0] + 0.5, lonePoint[1]);
    ctx.stroke();
    pending = false;
  };
  walkTraces(frame, plot, (color) => {
    finish();
    ctx.strokeStyle = color;
    ctx.beginPath();
    pending = true;
    lonePoint = null;
    return sink;
  });
  finish();
  ctx.lineWidth = 1;
}

function roundRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

/** Draws a frame; returns the Y readout label for the surface to show, or null. */
export function drawChart(canvas: HTMLCanvasElement | OffscreenCanvas, frame: ChartFrame, drawTraces = true, exportMode = false): YReadout | null {
  const ctx = canvas.getContext('2d') as CanvasRenderingContext2D | null;
  if (!ctx) throw new Error('Canvas2D unavailable');
  const { width, height, dpr, colors } = frame;
  const pw = Math.round(width * dpr);
  const ph = Math.round(height * dpr);
  if (canvas.width !== pw) canvas.width = pw;
  if (canvas.height !== ph) canvas.height = ph;
  const s = (v: number) => (Math.round(v * dpr) + 0.5) / dpr;

  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, width, height);
  ctx.fillStyle = colors.background;
  ctx.fillRect(0, 0, width, height);
  ctx.lineWidth = 1;
  ctx.setLineDash([]);

  const plot = plotRect(width, height);
  const right = plot.left + plot.width;
  const bottom = plot.top + plot.height;
  const axis = colors.axis || colors.grid;
  const majorAlpha = frame.majorGridOpacity / 100;
  const minorAlpha = frame.minorGridOpacity / 100;
  const xTicks = frame.xTicks !== undefined ? frame.xTicks : computeTicks(frame.start, frame.end, plot.width, true);
  const yTicks = computeTicks(frame.min, frame.max, plot.height, false);

  // Minor ticks.
  ctx.strokeStyle = axis;
  for (const r of xTicks?.minor ?? []) {
    const x = s(plot.left + r * plot.width);
    ctx.globalAlpha = minorAlpha;
    line(ctx, x, plot.top, x, bottom);
    ctx.globalAlpha = 0.7;
    line(ctx, x, bottom, x, bottom + 3);
  }
  for (const r of yTicks?.minor ?? []) {
    const y = s(bottom - r * plot.height);
    ctx.globalAlpha = minorAlpha;
    line(ctx, plot.left, y, right, y);
    ctx.globalAlpha = 0.7;
    line(ctx, plot.left - 3, y, plot.left, y);
  }
  ctx.globalAlpha = 1;

  // Cursor labels: the X badge box and the Y readout.
  let badge: { text: string; x: number; w: number } | null = null;
  let readout: YReadout | null = null;
  if (!exportMode && frame.cursor) {
    ctx.font = BADGE_FONT;
    if (frame.cursor.sample >= frame.start && frame.cursor.sample <= frame.end) {
      const text = frame.cursorLabel ? frame.cursorLabel(frame.cursor.sample) : String(Math.round(frame.cursor.sample));
      const w = Math.max(28, ctx.measureText(text).width + 12);
      const cx = xOf(plot, frame.start, frame.end, frame.cursor.sample);
      const x = Math.min(right - w, Math.max(plot.left, cx - w / 2));
      badge = { text, x, w };
    }
    const cy = frame.cursorY;
    if (cy !== null && cy >= plot.top && cy <= bottom) {
      const value = frame.max - ((cy - plot.top) / Math.max(1, plot.height)) * (frame.max - frame.min);
      const text = formatReadout(value, frame.readoutDecimals);
      const w = Math.max(32, ctx.measureText(text).width + 8);
      const top = Math.min(bottom - 18, Math.max(plot.top, cy - 9));
      readout = { text, left: Math.max(0, plot.left - 8 - w), top, width: w };
    }
  }

  // Major X ticks and labels.
  ctx.font = LABEL_FONT;
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'center';
  for (const t of xTicks?.major ?? []) {
    const x = s(plot.left + t.ratio * plot.width);
    ctx.strokeStyle = axis;
    ctx.globalAlpha = majorAlpha;
    ctx.setLineDash([2, 4]);
    line(ctx, x, plot.top, x, bottom);
    ctx.setLineDash([]);
    ctx.globalAlpha = 1;
    line(ctx, x, bottom, x, bottom + 6);
    const w = ctx.measureText(t.label).width;
    const cx = Math.min(width - w / 2 - 8, Math.max(w / 2 + 8, x));
    if (badge && cx + w / 2 > badge.x - 4 && cx - w / 2 < badge.x + badge.w + 4) continue;
    ctx.fillStyle = colors.text;
    ctx.fillText(t.label, cx, bottom + 19);
  }

  // Major Y ticks and labels.
  ctx.textAlign = 'right';
  for (const t of yTicks?.major ?? []) {
    const y = s(bottom - t.ratio * plot.height);
    ctx.strokeStyle = t.value === 0 ? colors.zero : axis;
    ctx.globalAlpha = t.value === 0 ? 1 : majorAlpha;
    line(ctx, plot.left, y, right, y);
    ctx.strokeStyle = axis;
    ctx.globalAlpha = 1;
    line(ctx, plot.left - 6, y, plot.left, y);
    const ly = Math.max(7, y);
    if (readout && ly + 7 > readout.top - 2 && ly - 7 < readout.top + 18 + 2) continue;
    ctx.fillStyle = colors.text;
    ctx.fillText(t.label, plot.left - 10, ly, Math.max(1, plot.left - 14));
  }

  // Plot frame.
  ctx.strokeStyle = axis;
  ctx.globalAlpha = 0.22;
  line(ctx, s(plot.left), s(plot.top), s(right), s(plot.top));
  line(ctx, s(right), s(plot.top), s(right), s(bottom));
  ctx.globalAlpha = 1;
  line(ctx, s(plot.left), s(plot.top), s(plot.left), s(bottom));
  line(ctx, s(plot.left), s(bottom), s(right), s(bottom));

  // Traces and crosshair, clipped to the plot.
  ctx.save();
  ctx.beginPath();
  ctx.rect(plot.left, plot.top, plot.width, plot.height);
  ctx.clip();
  if (drawTraces) strokeTraces(ctx, frame, plot);
  if (frame.cursor) {
    ctx.strokeStyle = colors.accent;
    ctx.setLineDash([4, 4]);
    const cx = s(xOf(plot, frame.start, frame.end, frame.cursor.sample));
    line(ctx, cx, plot.top, cx, bottom);
    if (frame.cursorY !== null) line(ctx, plot.left, s(frame.cursorY), right, s(frame.cursorY));
    ctx.setLineDash([]);
  }
  frame.overlay?.(ctx, plot, exportMode);
  ctx.restore();

  if (badge) {
    ctx.font = BADGE_FONT;
    ctx.fillStyle = colors.accent;
    roundRect(ctx, badge.x, bottom + 10, badge.w, 18, 4);
    ctx.fill();
    ctx.fillStyle = contrastText(colors.accent);
    ctx.textAlign = 'center';
    ctx.fillText(badge.text, badge.x + badge.w / 2, bottom + 19);
  }

  if (exportMode) drawExportExtras(ctx, frame, plot);
  return readout;
}

function line(ctx: CanvasRenderingContext2D, x1: number, y1: number, x2: number, y2: number): void {
  ctx.beginPath();
  ctx.moveTo(x1, y1);
  ctx.lineTo(x2, y2);
  ctx.stroke();
}

function drawExportExtras(ctx: CanvasRenderingContext2D, frame: ChartFrame, plot: Rect): void {
  const { colors } = frame;
  // Overview bar.
  const top = frame.height - 28;
  const ov = overviewModel(frame.summary, frame.start, frame.end - frame.start + 1);
  ctx.strokeStyle = colors.grid;
  ctx.strokeRect(plot.left + 0.5, top + 0.5, plot.width - 1, 22 - 1);
  const bx = plot.left + ov.left * plot.width;
  const bw = ov.width * plot.width;
  ctx.fillStyle = colors.accent;
  ctx.globalAlpha = 0.12;
  ctx.fillRect(bx, top, bw, 22);
  ctx.globalAlpha = 1;
  ctx.strokeStyle = colors.accent;
  ctx.strokeRect(bx + 0.5, top + 0.5, Math.max(0, bw - 1), 21);

  // Legend, on a backing so it reads over the traces.
  ctx.font = LABEL_FONT;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  const legend: { text: string; color: string }[] = [];
  frame.summary.channels.forEach((c, index) => {
    if (!c.visible) return;
    const value = frame.cursor ? frame.cursor.values[index] : displayValue(c.last, c.gain, c.offset);
    legend.push({ text: `${c.name}: ${formatReadout(value, frame.readoutDecimals)}`, color: c.color });
  });
  if (legend.length > 0) {
    const textWidth = Math.max(...legend.map((l) => ctx.measureText(l.text).width));
    const w = Math.min(textWidth + 12, Math.max(1, plot.width - 4));
    roundRect(ctx, plot.left + 2, plot.top + 6, w, legend.length * 16 + 4, 4);
    ctx.fillStyle = colors.badgeBackground;
    ctx.globalAlpha = 0.86;
    ctx.fill();
    ctx.globalAlpha = 0.5;
    ctx.strokeStyle = colors.grid;
    ctx.stroke();
    ctx.globalAlpha = 1;
    legend.forEach((l, i) => {
      ctx.fillStyle = l.color;
      ctx.fillText(l.text, plot.left + 8, plot.top + 16 + i * 16, Math.max(1, w - 10));
    });
  }

  // Status badge, its symbol drawn rather than taken from a font.
  if (frame.status) {
    const { symbol, label } = badgeParts(frame.status);
    ctx.font = BADGE_FONT;
    const symbolWidth = symbol ? 13 : 0;
    const w = ctx.measureText(label).width + symbolWidth + 16;
    const x = plot.left + plot.width - 8 - w;
    const by = plot.top + 8;
    roundRect(ctx, x, by, w, 20, 10);
    ctx.fillStyle = colors.badgeBackground;
    ctx.fill();
    ctx.strokeStyle = colors.accent;
    ctx.globalAlpha = 0.25;
    ctx.stroke();
    ctx.globalAlpha = 1;
    ctx.fillStyle = colors.accent;
    if (symbol) drawBadgeSymbol(ctx, symbol, x + 8, by + 10);
    ctx.textAlign = 'left';
    ctx.fillText(label, x + 8 + symbolWidth, by + 10);
  }
}

/** The pause bars or the live dot, 9 px tall, starting at x and centred on y. */
function drawBadgeSymbol(ctx: CanvasRenderingContext2D, symbol: 'pause' | 'live', x: number, y: number): void {
  ctx.beginPath();
  if (symbol === 'pause') {
    ctx.rect(x + 0.5, y - 4.5, 3, 9);
    ctx.rect(x + 5.5, y - 4.5, 3, 9);
  } else {
    ctx.arc(x + 4.5, y, 3.5, 0, Math.PI * 2);
  }
  ctx.fill();
}
