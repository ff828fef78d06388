import { describe, expect, test } from 'vitest';
import { constrain, maxSpan, overviewModel, readouts, sampleBounds, targetWindow, yBounds } from '../../../src/chart/viewModel';
import { channel, summary, view } from './helpers';

describe('bounds and constrain', () => {
  test('no channels: bounds 0..9, default window starts at 0 with span 500', () => {
    const b = sampleBounds(summary([]));
    expect(b).toEqual({ min: 0, max: 9 });
    expect(maxSpan(b)).toBe(20000);
    expect(targetWindow(b, { start: 0, span: 500, following: true, fitting: false })).toEqual({ start: 0, span: 500 });
  });

  test('bounds run from the smallest base to the newest sample', () => {
    const b = sampleBounds(summary([channel(100, 5000), channel(40, 5000)]));
    expect(b).toEqual({ min: 40, max: 4999 });
    expect(maxSpan(sampleBounds(summary([channel(0, 50000)])))).toBe(50000);
  });

  test.each([
    [0, 5, { start: 0, span: 20 }],
    [0, 1e9, { start: 0, span: 20000 }],
    [-50, 100, { start: 0, span: 100 }],
    [5000, 100, { start: 900, span: 100 }],
    [NaN, NaN, { start: 0, span: 500 }],
  ])('constrain(%s, %s) on samples 0..999', (start, span, expected) => {
    expect(constrain({ min: 0, max: 999 }, start, span)).toEqual(expected);
  });

  test('following puts the newest sample at the right edge; fitting shows everything', () => {
    const b = { min: 0, max: 49999 };
    expect(targetWindow(b, { start: 0, span: 400, following: true, fitting: false })).toEqual({ start: 49600, span: 400 });
    expect(targetWindow(b, { start: 10, span: 400, following: false, fitting: false })).toEqual({ start: 10, span: 400 });
    expect(targetWindow(b, { start: 10, span: 400, following: false, fitting: true })).toEqual({ start: 0, span: 50000 });
  });
});

describe('vertical range', () => {
  const w = { start: 0, span: 100 };

  test('values all 5 give 3.92..6.08', () => {
    const r = yBounds(
      view([
        [
          [0, 5],
          [50, 5],
          [99, 5],
        ],
      ]),
      w,
      1,
      null,
    );
    expect(r.min).toBeCloseTo(3.92);
    expect(r.max).toBeCloseTo(6.08);
  });

  test('only points inside the window count; else the view min/max; else -1..1', () => {
    const v = view(
      [
        [
          [-10, 100],
          [10, 0],
          [20, 10],
          [150, -100],
        ],
      ],
      { min: -100, max: 100 },
    );
    const r = yBounds(v, w, 1, null);
    expect(r.min).toBeCloseTo(5 - 5 * 1.08);
    expect(r.max).toBeCloseTo(5 + 5 * 1.08);
    const outside = yBounds(view([[[500, 1]]], { min: 0, max: 2 }), w, 1, null);
    expect([outside.min, outside.max]).toEqual([1 - 1.08, 1 + 1.08]);
    const none = yBounds(null, w, 2, null);
    expect([none.min, none.max]).toEqual([-0.54, 0.54]);
  });

  test('a dragged range is scaled by the vertical zoom', () => {
    expect(yBounds(null, w, 2, { center: 10, half: 4 })).toEqual({ min: 8, max: 12 });
  });
});

describe('overview and readouts', () => {
  test('samples 0..9999 with window {2000, 1000}: box at 20 %, 10 % wide', () => {
    const o = overviewModel(summary([channel(0, 10000)]), 2000, 1000);
    expect(o).toEqual({ min: 0, end: 10000, count: 10000, left: 0.2, width: 0.1 });
  });

  test('channels without samples are left out; nothing held gives count 0', () => {
    expect(overviewModel(summary([channel(7, 7), channel(50, 60)]), 0, 500)).toMatchObject({ min: 50, end: 60, count: 10 });
    expect(overviewModel(summary([channel(7, 7)]), 0, 500)).toMatchObject({ min: 0, end: 0, count: 0, left: 0, width: 1 });
  });

  test('readouts list visible channels with the cursor value', () => {
    const s = summary([channel(0, 5, { name: 'a' }), channel(0, 5, { name: 'b', visible: false }), channel(0, 5, { name: 'c' })]);
    expect(readouts(s, { values: [1, 2, null] }).map((r) => [r.index, r.name, r.value])).toEqual([
      [0, 'a', 1],
      [2, 'c', null],
    ]);
    expect(readouts(s, null).map((r) => r.value)).toEqual([null, null]);
  });
});
