import { describe, expect, it } from 'vitest';
import type { WaveHealth } from '../../../src/bridge/types';
import { HealthPoller, formatRate, type HealthTimers } from '../../../src/chart/streamHealth';

describe('formatRate', () => {
  it.each([
    [0, '0'],
    [-3, '0'],
    [Number.NaN, '0'],
    [0.04, '0.0'],
    [2.46, '2.5'],
    [9.94, '9.9'],
    [10, '10'],
    [999.6, '1000'],
    [9999.4, '9999'],
    [12345, '12.3k'],
    [250000, '250k'],
  ])('%s frames/s reads %s', (rate, text) => {
    expect(formatRate(rate)).toBe(text);
  });
});

// A source whose answers the test settles by hand, and timers it fires by hand.
function rig() {
  const answers: ((h: WaveHealth) => void)[] = [];
  const seen: WaveHealth[] = [];
  let tick: (() => void) | null = null;
  const timers: HealthTimers = {
    setInterval: (fn) => ((tick = fn), 1),
    clearInterval: () => (tick = null),
  };
  const poller = new HealthPoller({ health: () => new Promise<WaveHealth>((resolve) => answers.push(resolve)) }, (h) => seen.push(h), timers);
  const health = (framesPerSecond: number): WaveHealth => ({ framesPerSecond, frames: 1, droppedFrames: 0 });
  return { answers, seen, poller, health, fire: () => tick?.(), ticking: () => tick !== null };
}

describe('HealthPoller', () => {
  it('asks at start and on every tick, and keeps only the newest answer', async () => {
    const r = rig();
    r.poller.start();
    r.poller.start(); // a second start changes nothing
    expect(r.answers).toHaveLength(1);
    r.fire();
    expect(r.answers).toHaveLength(2);
    r.answers[1](r.health(20));
    r.answers[0](r.health(10)); // older, arrives late
    await Promise.resolve();
    expect(r.seen.map((h) => h.framesPerSecond)).toEqual([20]);
  });

  it('drops an answer that arrives after stop, and stops ticking', async () => {
    const r = rig();
    r.poller.start();
    r.poller.stop();
    expect(r.ticking()).toBe(false);
    r.answers[0](r.health(5));
    await Promise.resolve();
    expect(r.seen).toEqual([]);
    r.poller.start();
    r.answers[1](r.health(7));
    await Promise.resolve();
    expect(r.seen.map((h) => h.framesPerSecond)).toEqual([7]);
  });
});
