// The navigation animator shared by the chart surface and the overview strip:
// eases the sample window towards a target over 140 ms, keeping the zoom
// anchor fixed on screen. Any explicit navigation (a new epoch) stops it.
import type { SampleWindow } from './viewModel';

export const ANIMATION_MS = 140;

/** What the animator drives: the chart state's window and its navigation. */
export interface Navigable {
  readonly start: number;
  readonly span: number;
  readonly navigationEpoch: number;
  constrain(start: number, span: number): SampleWindow;
  range(start: number, span?: number): void;
}

export interface AnimatorClock {
  now(): number;
  requestFrame(cb: () => void): number;
  cancelFrame(id: number): void;
  reducedMotion(): boolean;
  pageHidden(): boolean;
}

/** The window between a and b at progress p (0..1), eased out cubically. */
export function interpolate(a: SampleWindow, b: SampleWindow, p: number): SampleWindow {
  const e = 1 - Math.pow(1 - p, 3);
  if (Math.abs(a.span - b.span) < 0.00001) {
    return { start: a.start + (b.start - a.start) * e, span: b.span };
  }
  // Geometric zoom; the start moves so that the sample the zoom is anchored
  // on stays at the same place on screen all the way.
  const span = a.span * Math.pow(b.span / a.span, e);
  const start = a.start + ((a.span - span) * (b.start - a.start)) / (a.span - b.span);
  return { start, span };
}

export class NavigationAnimator {
  private target: SampleWindow | null = null;
  private epoch = -1;
  private frame: number | null = null;

  constructor(
    private readonly state: Navigable,
    private readonly clock: AnimatorClock,
  ) {}

  /** The window being animated to, else the state's window. */
  current(): SampleWindow {
    if (this.target && this.epoch === this.state.navigationEpoch) return { ...this.target };
    return { start: this.state.start, span: this.state.span };
  }

  cancel(): void {
    if (this.frame !== null) this.clock.cancelFrame(this.frame);
    this.frame = null;
    this.target = null;
  }

  goTo(target: SampleWindow, animate: boolean): void {
    this.cancel();
    const from: SampleWindow = { start: this.state.start, span: this.state.span };
    const to = this.state.constrain(target.start, target.span);
    this.epoch = this.state.navigationEpoch;
    if (!animate || this.clock.reducedMotion()) {
      this.state.range(to.start, to.span);
      return;
    }
    this.target = to;
    const began = this.clock.now();
    const step = (): void => {
      this.frame = null;
      if (this.state.navigationEpoch !== this.epoch || this.clock.pageHidden()) {
        this.target = null;
        return;
      }
      const p = this.clock.reducedMotion() ? 1 : Math.min(1, (this.clock.now() - began) / ANIMATION_MS);
      const w = interpolate(from, to, p);
      this.state.range(w.start, w.span);
      if (p < 1) this.frame = this.clock.requestFrame(step);
      else this.target = null;
    };
    this.frame = this.clock.requestFrame(step);
  }

  /** Zooms by factor (above 1 zooms out) around the anchor (0..1 across the window). */
  zoom(factor: number, anchor: number, animate = false): void {
    if (!Number.isFinite(factor) || factor <= 0 || !Number.isFinite(anchor)) return;
    const w = this.current();
    const span = this.state.constrain(w.start, w.span * factor).span;
    if (span === w.span) return;
    const a = Math.min(1, Math.max(0, anchor));
    this.goTo({ start: w.start + (w.span - span) * a, span }, animate);
  }

  pan(delta: number): void {
    if (!Number.isFinite(delta)) return;
    const w = this.current();
    this.goTo({ start: w.start + delta, span: w.span }, false);
  }
}
