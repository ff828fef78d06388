// The page's chart: its state, the navigation animator shared by the surface
// and the overview strip, the sidebar toggle, and the actions other parts of
// the workspace call (toolbar, context menu, keyboard shortcuts). Built once by
// the composition root (services/root.ts).
import { writable, type Writable } from 'svelte/store';
import { NavigationAnimator, type AnimatorClock } from './animator';
import { ChartState } from './chartState';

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
  let surface: SurfaceHooks | null = null;
  return {
    state,
    animator,
    channelsOpen: writable(false),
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
