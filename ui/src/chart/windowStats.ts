// Statistics of the visible window, asked of the core (`wave_stats`) at a low
// rate: a changed window or new data asks again, but at most once per
// interval and with at most one request in flight; the last wish is always
// served. An answer for a window that has been replaced meanwhile is kept
// only until the next one arrives.
import type { WindowStats } from '../bridge/viewExtras';

export interface StatsWindow {
  start: number;
  end: number;
  /** Changes whenever the data under the window may have changed (revision, generation). */
  revision: number;
}

export interface PollerEnv {
  now(): number;
  setTimer(cb: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

export const STATS_INTERVAL_MS = 250;

function sameWindow(a: StatsWindow | null, b: StatsWindow | null): boolean {
  return a !== null && b !== null && a.start === b.start && a.end === b.end && a.revision === b.revision;
}

export class WindowStatsPoller {
  stats: WindowStats | null = null;
  private wanted: StatsWindow | null = null;
  private served: StatsWindow | null = null;
  private inFlight = false;
  private lastAsked = -Infinity;
  private timer: unknown = null;
  private stopped = false;

  constructor(
    private readonly read: (start: number, end: number) => Promise<WindowStats>,
    private readonly env: PollerEnv,
    private readonly onChange: (stats: WindowStats | null) => void,
  ) {}

  /** The window now shown; null stops asking (and forgets the figures). */
  want(window: StatsWindow | null): void {
    this.wanted = window;
    if (window === null) {
      this.cancelTimer();
      this.served = null;
      if (this.stats !== null) {
        this.stats = null;
        this.onChange(null);
      }
      return;
    }
    this.pump();
  }

  dispose(): void {
    this.stopped = true;
    this.cancelTimer();
  }

  private cancelTimer(): void {
    if (this.timer !== null) this.env.clearTimer(this.timer);
    this.timer = null;
  }

  private pump(): void {
    if (this.stopped || this.inFlight || this.timer !== null) return;
    const target = this.wanted;
    if (target === null || sameWindow(target, this.served)) return;
    const wait = this.lastAsked + STATS_INTERVAL_MS - this.env.now();
    if (wait > 0) {
      this.timer = this.env.setTimer(() => {
        this.timer = null;
        this.pump();
      }, wait);
      return;
    }
    this.inFlight = true;
    this.lastAsked = this.env.now();
    this.served = target;
    this.read(Math.floor(target.start), Math.ceil(target.end)).then(
      (stats) => {
        this.inFlight = false;
        if (this.stopped || this.wanted === null) return;
        this.stats = stats;
        this.onChange(stats);
        this.pump();
      },
      () => {
        this.inFlight = false;
        if (this.stopped) return;
        this.pump();
      },
    );
  }
}

export interface StatsRow {
  index: number;
  name: string;
  color: string;
  /** Min, max, mean, RMS and peak-to-peak as shown; "-" where there is no figure. */
  figures: [string, string, string, string, string];
  count: number;
  gaps: number;
}

/** One row per visible channel with the window's figures in the readout format. */
export function statsRows(
  channels: readonly { name: string; color: string; visible: boolean }[],
  stats: WindowStats | null,
  format: (v: number | null) => string,
): StatsRow[] {
  const rows: StatsRow[] = [];
  channels.forEach((c, index) => {
    if (!c.visible) return;
    const s = stats?.channels.find((x) => x.channel === index);
    rows.push({
      index,
      name: c.name,
      color: c.color,
      figures: [format(s?.min ?? null), format(s?.max ?? null), format(s?.mean ?? null), format(s?.rms ?? null), format(s?.peakToPeak ?? null)],
      count: s?.count ?? 0,
      gaps: s?.gaps ?? 0,
    });
  });
  return rows;
}
