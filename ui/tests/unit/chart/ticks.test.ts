import { contrast } from '../../../src/theme/color';
import { CURSOR_COLORS, CURSOR_TEXT } from '../../../src/chart/overlays';
import { describe, expect, test } from 'vitest';
import { computeTicks } from '../../../src/chart/ticks';
import { contrastText, formatReadout } from '../../../src/chart/format';

describe('axis ticks', () => {
  test('samples 0 to 100 on 600 px: labels every 10, minor ticks every 2', () => {
    const t = computeTicks(0, 100, 600, true)!;
    expect(t.step).toBe(10);
    expect(t.major.map((m) => m.label)).toEqual(['0', '10', '20', '30', '40', '50', '60', '70', '80', '90', '100']);
    expect(t.major[5].ratio).toBeCloseTo(0.5);
    // 4 minor ticks between each pair of majors, at multiples of 2.
    expect(t.minor).toHaveLength(40);
    expect(t.minor[0]).toBeCloseTo(0.02);
  });

  test('values -1 to 1 on 300 px: step 0.25 with two decimals, minor step 0.05', () => {
    const t = computeTicks(-1, 1, 300, false)!;
    expect(t.step).toBe(0.25);
    expect(t.multiple).toBe(2.5);
    expect(t.major.map((m) => m.label)).toEqual(['-1.00', '-0.75', '-0.50', '-0.25', '0.00', '0.25', '0.50', '0.75', '1.00']);
    expect(t.minor).toHaveLength(8 * 4);
    expect(t.minor[0] * 2 - 1).toBeCloseTo(-0.95);
  });

  test('large and tiny values switch to exponential labels', () => {
    const big = computeTicks(123000, 124000, 300, false)!;
    expect(big.major[0].label).toMatch(/^1\.2\de\+5$/);
    const tiny = computeTicks(0.0001, 0.0009, 300, false)!;
    expect(tiny.major.every((m) => /e-4$/.test(m.label))).toBe(true);
  });

  test('integer axis never steps below one sample and has no fractional minor ticks', () => {
    const t = computeTicks(0, 10, 2000, true)!;
    expect(t.step).toBe(1);
    expect(t.minor).toEqual([]);
  });

  test.each([
    [NaN, 1, 100],
    [0, Infinity, 100],
    [1, 1, 100],
    [2, 1, 100],
    [0, 1, 0],
  ])('nothing for lo %s hi %s over %s px', (lo, hi, n) => {
    expect(computeTicks(lo, hi, n, false)).toBeNull();
  });
});

describe('readout format and contrast colour', () => {
  test.each([
    [2, 3, '2'],
    [0.12345, 3, '0.123'],
    [-0.0001, 3, '0.000'],
    [NaN, 3, '-'],
    [Infinity, 3, '-'],
    [null, 3, '-'],
    [1.5, 0, '2'],
    [-0.4, 0, '0'],
    [1.23456, 12, '1.235'],
  ])('%s with %s decimals reads %s', (value, decimals, text) => {
    expect(formatReadout(value as number, decimals)).toBe(text);
  });

  test.each([
    ['#ffffff', '#1c1c1e'],
    [' #F0F0F0 ', '#1c1c1e'],
    ['#006edb', '#ffffff'],
    ['#409cff', '#ffffff'],
    ['blue', '#ffffff'],
    ['#fff', '#ffffff'],
  ])('text on %s is %s', (bg, fg) => {
    expect(contrastText(bg)).toBe(fg);
  });

  test('the measurement cursor tags carry readable text (at least 3:1 for their bold letters)', () => {
    for (const id of ['a', 'b'] as const) expect(contrast(CURSOR_COLORS[id], CURSOR_TEXT[id])).toBeGreaterThanOrEqual(3);
  });
});
