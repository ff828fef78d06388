// The chart surface's input as a plain state machine: pointer presses, moves
// and releases (panning, the vertical drag, inertia after a release), hover
// with its 10 ms debounce, the wheel and touchpad gestures, the Ctrl key, and
// the two measurement cursors (placed by a click, dragged by their line,
// moved by keys). Clock, frames, timers and pointer capture are injected, so
// a test drives it without a DOM.
import type { Rect } from './geometry';
import { insidePlot, sampleAt, xOf } from './geometry';
import { inertiaStep, PanDrag, wheelZoom, type WheelInput } from './interaction';
import type { CursorId, MeasureCursors } from './measure';
import type { ManualY } from './viewModel';

/** What the input drives on the chart state. */
export interface SurfaceChart {
  readonly start: number;
  readonly span: number;
  readonly scaleY: number;
  readonly following: boolean;
  yBounds(): { min: number; max: number };
  range(start: number, span?: number): void;
  setManualY(range: ManualY | null): void;
  setScaleY(scale: number): void;
  hover(sample: number | null): Promise<void> | void;
}

export interface SurfaceAnimator {
  cancel(): void;
  zoom(factor: number, anchor: number, animate?: boolean): void;
  pan(delta: number): void;
}

export interface SurfaceEnv {
  now(): number;
  requestFrame(cb: () => void): number;
  cancelFrame(id: number): void;
  setTimer(cb: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  reducedMotion(): boolean;
  pageHidden(): boolean;
  prefs(): { quickScroll: boolean; wheelZoom: boolean };
  plot(): Rect;
  capture(pointerId: number): void;
  release(pointerId: number): void;
  /** Something shown changed (pointer, hover, drag state, cursors): redraw. */
  changed(): void;
}

export interface PointerInput {
  pointerId: number;
  x: number;
  y: number;
  button?: number;
}

export interface WheelEventInput extends WheelInput {
  x: number;
  y: number;
  shiftKey: boolean;
  metaKey: boolean;
}

/** Pixels from a cursor line within which a press grabs the cursor. */
export const CURSOR_GRAB = 6;
export const HOVER_DELAY = 10;

interface CursorDrag {
  pointerId: number;
  cursor: CursorId;
}

export class SurfaceInput {
  pointer: { x: number; y: number } | null = null;
  hoverActive = false;
  ctrlHeld = false;
  private pan: PanDrag | null = null;
  private panMoved = false;
  private cursorDrag: CursorDrag | null = null;
  private hoverTimer: unknown = null;
  private inertiaFrame: number | null = null;
  private gestureScale = 1;

  constructor(
    private readonly chart: SurfaceChart,
    private readonly animator: SurfaceAnimator,
    private readonly env: SurfaceEnv,
    private readonly cursors: MeasureCursors | null = null,
  ) {}

  get dragging(): boolean {
    return this.pan !== null || this.cursorDrag !== null;
  }

  get draggingCursor(): CursorId | null {
    return this.cursorDrag?.cursor ?? null;
  }

  get inertiaRunning(): boolean {
    return this.inertiaFrame !== null;
  }

  private live(): { start: number; live: boolean } {
    return { start: this.chart.start, live: this.chart.following };
  }

  private sampleUnder(x: number): number {
    return sampleAt(this.env.plot(), this.chart.start, this.chart.span, x);
  }

  /** The measurement cursor whose line is within reach of x, nearest first. */
  cursorAt(x: number): CursorId | null {
    if (!this.cursors?.enabled) return null;
    const plot = this.env.plot();
    const end = this.chart.start + this.chart.span - 1;
    let best: CursorId | null = null;
    let bestDistance = CURSOR_GRAB + 0.001;
    for (const id of ['a', 'b'] as const) {
      const s = this.cursors.sampleOf(id, this.chart.start);
      if (s === null) continue;
      const d = Math.abs(xOf(plot, this.chart.start, end, s) - x);
      if (d < bestDistance) {
        best = id;
        bestDistance = d;
      }
    }
    return best;
  }

  // ---- pointer ---------------------------------------------------------------

  pointerDown(ev: PointerInput): void {
    if ((ev.button ?? 0) !== 0) return;
    this.stopInertia();
    this.animator.cancel();
    void this.chart.hover(null);
    this.pointer = { x: ev.x, y: ev.y };
    const grabbed = this.cursorAt(ev.x);
    if (grabbed && this.cursors) {
      this.cursorDrag = { pointerId: ev.pointerId, cursor: grabbed };
      this.cursors.select(grabbed);
    } else {
      const y = this.chart.yBounds();
      this.pan = new PanDrag(ev.pointerId, ev.x, ev.y, this.chart.start, (y.min + y.max) / 2, (y.max - y.min) / 2);
      this.panMoved = false;
    }
    this.env.capture(ev.pointerId);
    this.env.changed();
  }

  pointerMove(ev: PointerInput): void {
    this.pointer = { x: ev.x, y: ev.y };
    try {
      this.trackPointer(ev);
    } finally {
      // After the hover state is settled, so the surface shows it at once.
      this.env.changed();
    }
  }

  private trackPointer(ev: PointerInput): void {
    if (this.cursorDrag) {
      if (ev.pointerId === this.cursorDrag.pointerId) this.cursors?.set(this.cursorDrag.cursor, this.sampleUnder(ev.x), this.live());
      return;
    }
    if (this.pan) {
      if (ev.pointerId !== this.pan.pointerId) return;
      const u = this.pan.move(ev.x, ev.y, this.env.now(), this.env.plot(), this.chart.span, this.chart.scaleY);
      if (u.start !== undefined || u.manualY) this.panMoved = true;
      if (u.start !== undefined) this.chart.range(u.start);
      if (u.manualY) this.chart.setManualY(u.manualY);
      return;
    }
    if (insidePlot(this.env.plot(), ev.x, ev.y)) {
      this.hoverActive = true;
      this.startHoverTimer();
    } else {
      this.leaveHover();
    }
  }

  /** Release (or cancel) of the dragging pointer. A press that never moved places a cursor. */
  pointerUp(ev: { pointerId: number }, cancelled: boolean): void {
    if (this.cursorDrag) {
      if (ev.pointerId !== this.cursorDrag.pointerId) return;
      this.endDrag();
      return;
    }
    const drag = this.pan;
    if (!drag || ev.pointerId !== drag.pointerId) return;
    const velocity = drag.velocity(this.env.now());
    const click = !this.panMoved;
    this.endDrag();
    if (cancelled) return;
    if (click && this.cursors?.enabled && this.pointer && insidePlot(this.env.plot(), this.pointer.x, this.pointer.y)) {
      const sample = this.sampleUnder(this.pointer.x);
      this.cursors.set(this.cursors.nearest(sample, this.chart.start), sample, this.live());
      return;
    }
    const prefs = this.env.prefs();
    if (prefs.quickScroll && !this.env.reducedMotion() && Math.abs(velocity) >= 0.5) this.startInertia(velocity);
  }

  pointerLeave(): void {
    if (this.dragging) return;
    this.pointer = null;
    this.leaveHover();
    this.env.changed();
  }

  endDrag(): void {
    const id = this.pan?.pointerId ?? this.cursorDrag?.pointerId;
    if (id !== undefined) this.env.release(id);
    const was = this.dragging;
    this.pan = null;
    this.cursorDrag = null;
    if (was) this.env.changed();
  }

  // ---- hover -----------------------------------------------------------------

  private pointerInPlot(): boolean {
    return this.pointer !== null && insidePlot(this.env.plot(), this.pointer.x, this.pointer.y);
  }

  private startHoverTimer(): void {
    if (this.hoverTimer !== null) return;
    this.hoverTimer = this.env.setTimer(() => {
      this.hoverTimer = null;
      if (this.dragging || !this.pointerInPlot() || !this.pointer) return;
      void this.chart.hover(this.sampleUnder(this.pointer.x));
    }, HOVER_DELAY);
  }

  private cancelHoverTimer(): void {
    if (this.hoverTimer !== null) this.env.clearTimer(this.hoverTimer);
    this.hoverTimer = null;
  }

  private leaveHover(): void {
    this.hoverActive = false;
    this.cancelHoverTimer();
    if (!this.dragging) void this.chart.hover(null);
  }

  /** The window moved: a still pointer's readout follows the data under it. */
  windowChanged(): void {
    if (this.hoverActive && !this.dragging && this.pointerInPlot()) this.startHoverTimer();
  }

  // ---- inertia -----------------------------------------------------------------

  stopInertia(): void {
    if (this.inertiaFrame !== null) this.env.cancelFrame(this.inertiaFrame);
    this.inertiaFrame = null;
  }

  private startInertia(velocity: number): void {
    this.stopInertia();
    let v = velocity;
    let last = this.env.now();
    const step = (): void => {
      this.inertiaFrame = null;
      if (this.env.reducedMotion() || !this.env.prefs().quickScroll || this.env.pageHidden()) return;
      const now = this.env.now();
      const r = inertiaStep(v, now - last, this.chart.span, this.env.plot().width);
      last = now;
      const before = this.chart.start;
      this.chart.range(this.chart.start + r.delta);
      v = r.velocity;
      if (Math.abs(v) > 0.02 && this.chart.start !== before) this.inertiaFrame = this.env.requestFrame(step);
    };
    this.inertiaFrame = this.env.requestFrame(step);
  }

  // ---- wheel and gestures --------------------------------------------------------

  /** Answers whether the page's own scrolling is to be prevented. */
  wheel(ev: WheelEventInput): boolean {
    this.stopInertia();
    this.endDrag();
    this.pointer = { x: ev.x, y: ev.y };
    const plot = this.env.plot();
    const z = wheelZoom(ev, this.ctrlHeld);
    if (ev.shiftKey && ev.deltaY !== 0) {
      this.animator.cancel();
      this.chart.setScaleY(this.chart.scaleY / z.factor);
      this.env.changed();
      return true;
    }
    if (ev.ctrlKey || ev.metaKey || (this.env.prefs().wheelZoom && Math.abs(ev.deltaY) >= Math.abs(ev.deltaX))) {
      if (z.factor === 1) return false;
      void this.chart.hover(null);
      this.animator.zoom(z.factor, (ev.x - plot.left) / plot.width, z.animate);
      return true;
    }
    if (ev.deltaX !== 0) {
      void this.chart.hover(null);
      const dx = ev.deltaMode === 1 ? ev.deltaX * 16 : ev.deltaX;
      this.animator.pan((dx * (this.chart.span - 1)) / plot.width);
      return true;
    }
    return false;
  }

  /** Touchpad gesture start; false when its scale is unusable. */
  gestureStart(scale: number | undefined): boolean {
    if (typeof scale !== 'number' || !Number.isFinite(scale) || scale <= 0) return false;
    this.stopInertia();
    this.animator.cancel();
    this.gestureScale = scale;
    return true;
  }

  gestureChange(scale: number | undefined): boolean {
    if (typeof scale !== 'number' || !Number.isFinite(scale) || scale <= 0) return false;
    const plot = this.env.plot();
    const anchor = this.pointer ? (this.pointer.x - plot.left) / plot.width : 0.5;
    this.animator.zoom(this.gestureScale / scale, anchor, false);
    this.gestureScale = scale;
    return true;
  }

  // ---- keys ------------------------------------------------------------------------

  /** Physical Ctrl tracking, from any key event on the page. */
  ctrlKey(down: boolean): void {
    this.ctrlHeld = down;
  }

  /**
   * Keys on the focused surface while the cursors are shown: 1 and 2 choose
   * cursor A or B, the arrows move it by a sample (with Shift by a tenth of
   * the window). Answers whether the key was used.
   */
  key(key: string, shift: boolean): boolean {
    if (!this.cursors?.enabled) return false;
    switch (key) {
      case '1':
        this.cursors.select('a');
        return true;
      case '2':
        this.cursors.select('b');
        return true;
      case 'ArrowLeft':
      case 'ArrowRight': {
        const step = shift ? Math.max(1, Math.round(this.chart.span / 10)) : 1;
        this.cursors.nudge(key === 'ArrowLeft' ? -step : step, this.live());
        return true;
      }
      default:
        return false;
    }
  }

  // ---- reset -------------------------------------------------------------------------

  /** Window blur, hidden page, a new navigation epoch or generation, the tab shown or hidden. */
  reset(): void {
    this.ctrlHeld = false;
    this.endDrag();
    this.stopInertia();
    this.animator.cancel();
    this.hoverActive = false;
    this.cancelHoverTimer();
    void this.chart.hover(null);
    this.env.changed();
  }

  dispose(): void {
    this.cancelHoverTimer();
    this.stopInertia();
    this.animator.cancel();
  }
}
