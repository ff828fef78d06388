// Whether received bytes are waiting for a frame to end: with timeout framing
// a stream that never pauses closes no frame, and the frame counter would sit
// at its old value for ever. The status bar says why instead.

export interface FrameTotals {
  rx: number;
  frames: number;
}

/** How long bytes may flow without a frame ending before the status bar says so. */
export function waitThresholdMs(timeoutMs: number): number {
  return Math.max(1000, 3 * timeoutMs);
}

export class FrameWaitWatch {
  private frames = -1;
  private rxAtFrame = 0;
  private pendingSince: number | null = null;

  /**
   * Feeds one snapshot of the counters; true while bytes have been arriving
   * for at least `thresholdMs` since the last frame ended (or the counters
   * were reset) and no frame has ended since.
   */
  observe(totals: FrameTotals, now: number, thresholdMs: number): boolean {
    const reset = totals.rx < this.rxAtFrame || totals.frames < this.frames;
    if (this.frames < 0 || reset || totals.frames !== this.frames) {
      this.frames = totals.frames;
      this.rxAtFrame = totals.rx;
      this.pendingSince = null;
      return false;
    }
    if (totals.rx === this.rxAtFrame) return false;
    if (this.pendingSince === null) this.pendingSince = now;
    return now - this.pendingSince >= thresholdMs;
  }
}
