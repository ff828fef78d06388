// Running totals of bytes sent, bytes received and receive frames. Listeners
// hear about changes at most once per display frame, however many came in.

export interface TrafficTotals {
  tx: number;
  rx: number;
  frames: number;
}

type Listener = (totals: TrafficTotals) => void;
export type FrameScheduler = (callback: () => void) => void;

const defaultScheduler: FrameScheduler = (cb) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => cb());
  else setTimeout(cb, 16);
};

export class TrafficCounters {
  private totals: TrafficTotals = { tx: 0, rx: 0, frames: 0 };
  private readonly listeners = new Set<Listener>();
  private scheduled = false;

  constructor(private readonly schedule: FrameScheduler = defaultScheduler) {}

  addTx(n: number): void {
    this.add('tx', n);
  }
  addRx(n: number): void {
    this.add('rx', n);
  }
  addFrames(n: number): void {
    this.add('frames', n);
  }
  reset(): void {
    this.totals = { tx: 0, rx: 0, frames: 0 };
    this.changed();
  }
  get(): TrafficTotals {
    return { ...this.totals };
  }
  onChange(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private add(field: keyof TrafficTotals, n: number): void {
    if (!Number.isFinite(n) || n === 0) return;
    this.totals[field] += n;
    this.changed();
  }

  private changed(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    this.schedule(() => {
      this.scheduled = false;
      const snapshot = this.get();
      for (const listener of [...this.listeners]) {
        try {
          listener(snapshot);
        } catch (err) {
          console.error('[stats] subscriber failed:', err);
        }
      }
    });
  }
}
