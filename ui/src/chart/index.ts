// The page's chart: its state, the navigation animator shared by the surface
// and the overview strip, the sidebar toggle, and the actions other parts of
// the workspace call (toolbar, context menu, keyboard shortcuts). Built once by
// the composition root (services/root.ts).
import { readable, writable, type Readable, type Writable } from 'svelte/store';
import { NavigationAnimator, type AnimatorClock } from './animator';
import { ChartState } from './chartState';
import { MeasureCursors } from './measure';

export function reducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}

export function pageHidden(): boolean {
  return typeof document !== 'undefined' && document.visibilityState === 'hidden';
}

/** The browser's clock and motion settings for the navigation animator. */
export function pageAnimatorClock(): AnimatorClock {
  return {
    now: () => performance.now(),
    requestFrame: (cb) => requestAnimationFrame(() => cb()),
    cancelFrame: (id) => cancelAnimationFrame(id),
    reducedMotion,
    pageHidden,
  };
}

/** What the mounted chart surface offers to the toolbar and shortcuts. */
export interface SurfaceHooks {
  redraw(): void;
  png(): Promise<Uint8Array>;
}

export interface Chart {
  state: ChartState;
  animator: NavigationAnimator;
  /** Whether the channel sidebar is shown (starts hidden). */
  channelsOpen: Writable<boolean>;
  /** The two measurement cursors (hidden until the toolbar shows them). */
  measureCursors: MeasureCursors;
  /** A change counter of the measurement cursors, for components to react to. */
  measureVersion: Readable<number>;
  /** Shows or hides the measurement cursors over the current window. */
  toggleMeasureCursors(): void;
  registerSurface(hooks: SurfaceHooks | null): void;
  redraw(): void;
  /** Chart actions shared by the toolbar, the context menu and keyboard shortcuts. */
  actions: {
    auto(): void;
    fitAll(): void;
    fitY(): void;
    follow(): void;
    pause(): Promise<void>;
    clear(): Promise<void>;
    protocol(mode: string): Promise<void>;
    exportCsv(): Promise<void>;
    exportPng(): Promise<void>;
  };
}

export function createChart(bridge: ConstructorParameters<typeof ChartState>[0], clock: AnimatorClock): Chart {
  const state = new ChartState(bridge);
  const animator = new NavigationAnimator(state, clock);
  const measureCursors = new MeasureCursors((sample) => bridge.wave.cursorAt(sample));
  let surface: SurfaceHooks | null = null;
  return {
    state,
    animator,
    channelsOpen: writable(false),
    measureCursors,
    measureVersion: readable(0, (set) => {
      let n = 0;
      return measureCursors.onChange(() => set(++n));
    }),
    toggleMeasureCursors: () => measureCursors.setEnabled(!measureCursors.enabled, { start: state.start, span: state.span, live: state.following }),
    registerSurface: (hooks) => {
      surface = hooks;
    },
    redraw: () => surface?.redraw(),
    actions: {
      auto: () => state.auto(),
      fitAll: () => state.fitAll(),
      fitY: () => state.fitY(),
      follow: () => state.follow(),
      pause: () => state.pause(),
      clear: () => state.clear(),
      protocol: (mode) => state.protocol(mode),
      exportCsv: () => state.exportCsv(),
      exportPng: () =>
        state.exportPng(() => {
          if (!surface) return Promise.reject(new Error('Canvas2D unavailable'));
          return surface.png();
        }),
    },
  };
}
