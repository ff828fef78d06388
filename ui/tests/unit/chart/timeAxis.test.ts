import { describe, expect, test } from 'vitest';
import {
  computeTimeTicks,
  formatDuration,
  formatHertz,
  formatSeconds,
  formatTimeTick,
  sampleAtSeconds,
  secondsAt,
  timeStep,
  type TimeAnchor,
} from '../../../src/chart/timeAxis';

describe('time tick labels', () => {
  test.each([
    // t, step, top of the axis, label
    [0.25, 0.05, 0.8, '250 ms'],
    [0.005, 0.001, 0.02, '5 ms'],
    [0, 0.1, 0.5, '0 ms'],
    [12.5, 0.5, 20, '12.5 s'],
    [12.34, 0.01, 13, '12.34 s'],
    [3, 1, 10, '3 s'],
    [0.5, 0.1, 2, '0.5 s'],
    [62.5, 0.5, 90, '1:02.5'],
    [125, 5, 200, '2:05'],
    [600, 60, 900, '10:00'],
    [3725, 60, 4000, '1:02:05'],
    [59.99, 0.01, 61, '0:59.99'],
    [-1.5, 0.5, 3, '-1.5 s'],
  ])('%s s at step %s (axis to %s s) reads %s', (t, step, top, label) => {
    expect(formatTimeTick(t, step, top)).toBe(label);
  });

  test('steps are readable: 1-2-5 below a minute, whole minutes and hours above', () => {
    expect([0.0007, 0.003, 0.15, 0.9, 1.2, 12, 20, 45, 100, 700, 2000, 5000].map((r) => timeStep(r).step)).toEqual([
      0.001, 0.005, 0.2, 1, 2, 15, 30, 60, 120, 900, 3600, 7200,
    ]);
    expect(timeStep(200000).step).toBe(3 * 86400);
  });

  test('readouts: moments, durations and frequencies', () => {
    expect([formatSeconds(1.23456), formatSeconds(75.5), formatSeconds(null)]).toEqual(['1.235 s', '1:15.500', '-']);
    expect([formatDuration(0.0004), formatDuration(0.0125), formatDuration(0.25), formatDuration(2.5), formatDuration(125)]).toEqual([
      '400 µs',
      '12.5 ms',
      '250.0 ms',
      '2.500 s',
      '2:05.0',
    ]);
    expect([formatHertz(12.5), formatHertz(1250), formatHertz(0), formatHertz(Infinity)]).toEqual(['12.50 Hz', '1.250 kHz', '-', '-']);
  });
});

describe('sample and time mapping', () => {
  // 100 samples per second, then a 10 s silence before sample 200.
  const anchors: TimeAnchor[] = [
    [0, 0],
    [100, 1],
    [199, 1.99],
    [200, 12],
    [300, 13],
  ];

  test('linear between anchors, null outside', () => {
    expect([secondsAt(anchors, 50), secondsAt(anchors, 199.5), secondsAt(anchors, 250)]).toEqual([0.5, 6.995, 12.5]);
    expect([secondsAt(anchors, -1), secondsAt(anchors, 301), secondsAt([], 5)]).toEqual([null, null, null]);
    expect([sampleAtSeconds(anchors, 0.5), sampleAtSeconds(anchors, 12.5), sampleAtSeconds(anchors, 14)]).toEqual([50, 250, null]);
  });

  test('samples that arrived together map back to the first of them', () => {
    const chunked: TimeAnchor[] = [
      [0, 0],
      [9, 0],
      [10, 0.02],
      [19, 0.02],
    ];
    expect(sampleAtSeconds(chunked, 0.02)).toBe(10);
    expect(sampleAtSeconds(chunked, 0)).toBe(0);
  });

  test('ticks fall at whole seconds, at the samples that arrived then, and skip crowded labels', () => {
    const even: TimeAnchor[] = [
      [0, 0],
      [1000, 10],
    ];
    const ticks = computeTimeTicks(even, 0, 1000, 400)!;
    expect(ticks.step).toBe(2);
    expect(ticks.major.map((t) => t.label)).toEqual(['0 s', '2 s', '4 s', '6 s', '8 s', '10 s']);
    expect(ticks.major.map((t) => t.ratio)).toEqual([0, 0.2, 0.4, 0.6, 0.8, 1]);
    expect(ticks.minor).toHaveLength(15);

    // Across the silence the axis reads 0..13 s over 300 samples; labels inside it would pile up.
    const gap = computeTimeTicks(anchors, 0, 300, 600)!;
    const px = gap.major.map((t) => t.ratio * 600);
    for (let i = 1; i < px.length; i++) expect(px[i] - px[i - 1]).toBeGreaterThanOrEqual(60);
    expect(gap.major[0].label).toBe('0 s');
  });

  test('a window of one arrival shows one label; no anchors, no ticks', () => {
    const one = computeTimeTicks(
      [
        [100, 61],
        [120, 61],
      ],
      90,
      130,
      400,
    )!;
    expect(one.major).toEqual([{ value: 61, label: '1:01.000', ratio: 0.25 }]);
    expect(computeTimeTicks([], 0, 10, 400)).toBeNull();
  });
});
