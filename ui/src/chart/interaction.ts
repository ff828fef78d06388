// The rules behind pointer, wheel and key input on the chart surface and the
// overview strip, kept free of the DOM: wheel zoom factors, drag panning,
// release velocity and inertia, menu and tooltip placement, strip keys.
import type { Rect } from './geometry';
import type { ManualY, SampleWindow } from './viewModel';
import type { Readout } from './viewModel';

export interface WheelInput {
  deltaX: number;
  deltaY: number;
  /** 0 pixels, 1 lines, 2 pages. */
  deltaMode: number;
  ctrlKey: boolean;
  /** The legacy wheel delta (120 per notch), when the browser offers it. */
  wheelDelta?: number;
}

export interface WheelZoom {
  factor: number;
  animate: boolean;
}

const LN_125 = Math.log(1.25);

/**
 * Zoom factor and animation of a wheel event. A notched mouse wheel zooms by
 * 1.25 per notch (at most 8) with animation; touchpads and pinches (Ctrl
 * flagged without the key held) zoom smoothly by exp(deltaY * 0.002).
 */
export function wheelZoom(ev: WheelInput, ctrlHeld: boolean): WheelZoom {
  if (!Number.isFinite(ev.deltaY) || ev.deltaY === 0) return { factor: 1, animate: false };
  const notch = Math.abs(Number.isFinite(ev.wheelDelta) ? (ev.wheelDelta as number) : 0);
  const pinch = ev.ctrlKey && !ctrlHeld;
  const notched = notch >= 119 && Math.abs(notch / 120 - Math.round(notch / 120)) <= 0.02;
  const animate = !pinch && (ev.deltaMode !== 0 || notched);
  const steps = ev.deltaMode === 1 ? Math.max(1, Math.round(Math.abs(ev.deltaY) / 3)) : Math.max(1, Math.round(notch / 120));
  const exponent = animate ? Math.sign(ev.deltaY) * Math.min(8, steps) * LN_125 : Math.min(1, Math.max(-1, ev.deltaY * 0.002));
  return { factor: Math.exp(exponent), animate };
}

export interface Move {
  x: number;
  t: number;
}

/** Pixels per millisecond over the moves of the last 100 ms. */
export function releaseVelocity(moves: readonly Move[], now: number): number {
  const recent = moves.filter((m) => now - m.t <= 100);
  if (recent.length < 2) return 0;
  const first = recent[0];
  const last = recent[recent.length - 1];
  const dt = last.t - first.t;
  return dt > 0 ? (last.x - first.x) / dt : 0;
}

export const INERTIA_TAU = 280;

/** One display frame of inertia: the samples to move by and the decayed velocity. */
export function inertiaStep(velocity: number, dt: number, span: number, plotWidth: number): { delta: number; velocity: number } {
  const decay = Math.exp(-dt / INERTIA_TAU);
  const delta = (-velocity * INERTIA_TAU * (1 - decay) * (span - 1)) / plotWidth;
  return { delta, velocity: velocity * decay };
}

export interface DragUpdate {
  /** New window start when the drag pans horizontally. */
  start?: number;
  /** New vertical range once the drag has become vertical. */
  manualY?: ManualY;
}

/** A left-button drag on the plot: pans after 3 px, moves the Y range after 4 px. */
export class PanDrag {
  readonly moves: Move[] = [];
  private vertical = false;

  constructor(
    readonly pointerId: number,
    private readonly x0: number,
    private readonly y0: number,
    private readonly start0: number,
    private readonly center0: number,
    private readonly half0: number,
  ) {}

  move(x: number, y: number, t: number, plot: Rect, span: number, scaleY: number): DragUpdate {
    this.moves.push({ x, t });
    if (this.moves.length > 32) this.moves.shift();
    const dx = x - this.x0;
    const dy = y - this.y0;
    const out: DragUpdate = {};
    if (Math.abs(dx) >= 3) out.start = this.start0 - (dx / plot.width) * (span - 1);
    if (Math.abs(dy) >= 4) this.vertical = true;
    if (this.vertical) {
      out.manualY = { center: this.center0 + (dy / plot.height) * this.half0 * 2, half: this.half0 * scaleY };
    }
    return out;
  }

  velocity(now: number): number {
    return releaseVelocity(this.moves, now);
  }
}

export const MENU_WIDTH = 180;
export const MENU_HEIGHT = 285;

/** The context menu's corner, kept inside the surface. */
export function menuPosition(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return {
    left: Math.max(0, Math.min(x, width - MENU_WIDTH)),
    top: Math.max(0, Math.min(y, height - MENU_HEIGHT)),
  };
}

/** The readout tooltip beside the pointer, flipped and kept inside the plot shrunk by 6 px. */
export function tooltipPosition(pointer: { x: number; y: number }, size: { width: number; height: number }, plot: Rect): { left: number; top: number } {
  const minX = plot.left + 6;
  const minY = plot.top + 6;
  const maxX = plot.left + plot.width - 6;
  const maxY = plot.top + plot.height - 6;
  let left = pointer.x + 14;
  let top = pointer.y + 14;
  if (left + size.width > maxX) left = pointer.x - 14 - size.width;
  if (top + size.height > maxY) top = pointer.y - 14 - size.height;
  left = Math.max(minX, Math.min(left, maxX - size.width));
  top = Math.max(minY, Math.min(top, maxY - size.height));
  return { left, top };
}

export const TOOLTIP_LINES = 6;

/** Tooltip lines: the selected channel first, then channel order; at most 6 unless expanded. */
export function tooltipLines(items: readonly Readout[], selected: number, expanded: boolean): { lines: Readout[]; hidden: number } {
  const chosen = items.find((r) => r.index === selected);
  const ordered = chosen ? [chosen, ...items.filter((r) => r !== chosen)] : [...items];
  if (expanded || ordered.length <= TOOLTIP_LINES) return { lines: ordered, hidden: 0 };
  return { lines: ordered.slice(0, TOOLTIP_LINES), hidden: ordered.length - TOOLTIP_LINES };
}

/** The window a key on the overview strip jumps to; null for keys it does not handle. */
export function overviewKey(key: string, w: SampleWindow, min: number, end: number): SampleWindow | null {
  const step = Math.max(1, Math.round(w.span / 10));
  switch (key) {
    case 'ArrowLeft':
      return { start: w.start - step, span: w.span };
    case 'ArrowRight':
      return { start: w.start + step, span: w.span };
    case 'Home':
      return { start: min, span: w.span };
    case 'End':
      return { start: end - w.span, span: w.span };
    case '+':
    case '=':
      return { start: w.start + 0.1 * w.span, span: w.span * 0.8 };
    case '-':
      return { start: w.start - 0.125 * w.span, span: w.span * 1.25 };
    default:
      return null;
  }
}

/** The window an overview jump applies: span clamped to 20..maxSpan, start within the held samples. */
export function overviewJump(target: SampleWindow, overview: { min: number; end: number; count: number }, maxSpan: number): SampleWindow | null {
  if (overview.count <= 0) return null;
  const span = Math.min(maxSpan, Math.max(20, target.span));
  const latest = Math.max(overview.min, overview.end - span);
  return { start: Math.min(latest, Math.max(overview.min, target.start)), span };
}

/** The sample at a position along the overview strip. */
export function overviewSample(x: number, stripLeft: number, stripWidth: number, overview: { min: number; count: number }): number {
  const ratio = Math.min(1, Math.max(0, (x - stripLeft) / Math.max(1, stripWidth)));
  return overview.min + ratio * overview.count;
}

/**
 * The cursor the chart draws: the store's, with its sample replaced by the one
 * under the pointer while hovering, so the crosshair follows at once.
 */
export function drawnCursor<C extends { sample: number }>(
  cursor: C | null,
  anyVisible: boolean,
  hoverActive: boolean,
  dragging: boolean,
  pointerSample: number | null,
): C | null {
  if (!cursor || !anyVisible) return null;
  if (!hoverActive || dragging || pointerSample === null || !Number.isFinite(pointerSample)) return cursor;
  return { ...cursor, sample: Math.round(pointerSample) };
}
