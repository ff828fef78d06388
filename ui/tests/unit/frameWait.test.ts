import { describe, expect, it } from 'vitest';
import { FrameWaitWatch, waitThresholdMs } from '../../src/workspace/frameWait';

describe('frame wait hint', () => {
  it('shows after bytes flowed for the threshold with no frame ending, and clears on a frame or a reset', () => {
    const w = new FrameWaitWatch();
    const seen = (rx: number, frames: number, now: number) => w.observe({ rx, frames }, now, 1000);
    expect([seen(0, 0, 0), seen(100, 0, 10), seen(5000, 0, 900), seen(9000, 0, 1010)]).toEqual([false, false, false, true]);
    expect(seen(9100, 1, 1100)).toBe(false); // a frame ended
    expect([seen(9200, 1, 1200), seen(9300, 1, 2100), seen(9400, 1, 2200)]).toEqual([false, false, true]);
    expect(seen(0, 0, 2300)).toBe(false); // counters reset
    expect(seen(50, 0, 2400)).toBe(false);
  });

  it('waits at least a second, or three frame timeouts', () => {
    expect([waitThresholdMs(100), waitThresholdMs(500)]).toEqual([1000, 1500]);
  });
});
