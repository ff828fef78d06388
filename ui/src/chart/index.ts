// The page's one chart: its state, the navigation animator shared by the
// surface and the overview strip, the sidebar toggle, and the actions other
// parts of the workspace call (toolbar, context menu, keyboard shortcuts).
import { readable, writable } from 'svelte/store';
import { bridge } from '../bridge';
import { NavigationAnimator } from './animator';
import { ChartState } from './chartState';
import { MeasureCursors } from './measure';

export const chartState = new ChartState(bridge);

const reducedMotionQuery = typeof matchMedia === 'function' ? matchMedia('(prefers-reduced-motion: reduce)') : null;

export function reducedMotion(): boolean {
  return reducedMotionQuery?.matches === true;
}

export function pageHidden(): boolean {
  return typeof document !== 'undefined' && document.visibilityState === 'hidden';
}

export const chartAnimator = new NavigationAnimator(chartState, {
  now: () => performance.now(),
  requestFrame: (cb) => requestAnimationFrame(() => cb()),
  cancelFrame: (id) => cancelAnimationFrame(id),
  reducedMotion,
  pageHidden,
});

/** The two measurement cursors (hidden until the toolbar shows them). */
export const measureCursors = new MeasureCursors((sample) => bridge.wave.cursorAt(sample));

/** A change counter of the measurement cursors, for components to react to. */
export const measureVersion = readable(0, (set) => {
  let n = 0;
  return measureCursors.onChange(() => set(++n));
});

/** Shows or hides the measurement cursors over the current window. */
export function toggleMeasureCursors(): void {
  measureCursors.setEnabled(!measureCursors.enabled, { start: chartState.start, span: chartState.span, live: chartState.following });
}

/** Whether the channel sidebar is shown (starts hidden). */
export const channelsOpen = writable(false);

/** What the mounted chart surface offers to the toolbar and shortcuts. */
export interface SurfaceHooks {
  redraw(): void;
  png(): Promise<Uint8Array>;
}

let surface: SurfaceHooks | null = null;

export function registerSurface(hooks: SurfaceHooks | null): void {
  surface = hooks;
}

export function redrawChart(): void {
  surface?.redraw();
}

/** Chart actions shared by the toolbar, the context menu and keyboard shortcuts. */
export const chartActions = {
  auto: () => chartState.auto(),
  fitAll: () => chartState.fitAll(),
  fitY: () => chartState.fitY(),
  follow: () => chartState.follow(),
  pause: () => chartState.pause(),
  clear: () => chartState.clear(),
  protocol: (mode: string) => chartState.protocol(mode),
  exportCsv: () => chartState.exportCsv(),
  exportPng: () =>
    chartState.exportPng(() => {
      if (!surface) return Promise.reject(new Error('Canvas2D unavailable'));
      return surface.png();
    }),
};
