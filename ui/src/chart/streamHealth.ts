// The stream's health for the status bar: frames per second and the frames
// the parser dropped, asked from the core once a second while the chart is
// shown (the core's rate falls to 0 by itself when the device goes quiet, so
// the figure is polled rather than taken from `wave:changed`).
import type { WaveHealth } from '../bridge/types';

export const HEALTH_INTERVAL_MS = 1000;

/** Frames per second as shown: one decimal below 10, whole above, "k" from 10000. */
export function formatRate(perSecond: number): string {
  if (!Number.isFinite(perSecond) || perSecond <= 0) return '0';
  if (perSecond < 10) return perSecond.toFixed(1);
  if (perSecond < 10000) return String(Math.round(perSecond));
  return `${(perSecond / 1000).toFixed(perSecond < 100000 ? 1 : 0)}k`;
}

export interface HealthSource {
  health(): Promise<WaveHealth>;
}

export interface HealthTimers {
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
}

const browserTimers: HealthTimers = {
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
  clearInterval: (id) => globalThis.clearInterval(id as ReturnType<typeof setInterval>),
};

/** Asks for the health once at start and then every interval while running;
 * an answer that arrives after stop, or after a newer one was asked, is
 * dropped, and a failed ask keeps the last figures. */
export class HealthPoller {
  private timer: unknown = null;
  private asked = 0;

  constructor(
    private readonly source: HealthSource,
    private readonly onHealth: (health: WaveHealth) => void,
    private readonly timers: HealthTimers = browserTimers,
  ) {}

  get running(): boolean {
    return this.timer !== null;
  }

  start(): void {
    if (this.timer !== null) return;
    this.timer = this.timers.setInterval(() => this.ask(), HEALTH_INTERVAL_MS);
    this.ask();
  }

  stop(): void {
    if (this.timer === null) return;
    this.timers.clearInterval(this.timer);
    this.timer = null;
    this.asked += 1;
  }

  private ask(): void {
    const ticket = ++this.asked;
    this.source.health().then(
      (h) => {
        if (ticket === this.asked && this.timer !== null) this.onHealth(h);
      },
      () => {},
    );
  }
}
