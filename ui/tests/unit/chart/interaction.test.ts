import { describe, expect, test } from 'vitest';
import { plotRect, sampleAt } from '../../../src/chart/geometry';
import {
  drawnCursor,
  inertiaStep,
  menuPosition,
  overviewJump,
  overviewKey,
  overviewSample,
  PanDrag,
  releaseVelocity,
  tooltipLines,
  tooltipPosition,
  wheelZoom,
} from '../../../src/chart/interaction';

const base = { deltaX: 0, deltaMode: 0, ctrlKey: false };

describe('wheel rule', () => {
  test.each([
    ['notched mouse wheel down', { ...base, deltaY: 100, wheelDelta: -120 }, false, 1.25, true],
    ['two notches up', { ...base, deltaY: -200, wheelDelta: 240 }, false, 1 / 1.5625, true],
    ['line mode, 3 lines', { ...base, deltaY: 3, deltaMode: 1 }, false, 1.25, true],
    ['20 notches stop at 8', { ...base, deltaY: 2000, wheelDelta: -2400 }, false, Math.pow(1.25, 8), true],
    ['touchpad pixels', { ...base, deltaY: 10, wheelDelta: -12 }, false, Math.exp(0.02), false],
    ['pinch: Ctrl flagged, key not held', { ...base, deltaY: 100, wheelDelta: -120, ctrlKey: true }, false, Math.exp(0.2), false],
    ['Ctrl held + notch animates', { ...base, deltaY: 100, wheelDelta: -120, ctrlKey: true }, true, 1.25, true],
    ['huge touchpad delta clamps to e', { ...base, deltaY: 5000 }, false, Math.E, false],
    ['no vertical delta', { ...base, deltaY: 0, wheelDelta: 120 }, false, 1, false],
  ])('%s', (_name, ev, ctrlHeld, factor, animate) => {
    const r = wheelZoom(ev, ctrlHeld);
    expect(r.factor).toBeCloseTo(factor, 10);
    expect(r.animate).toBe(animate);
  });
});

describe('drag', () => {
  const plot = plotRect(854, 460); // 800 x 400 plot

  test('2 px horizontally does not pan; 10 px vertically moves only the Y range', () => {
    const d = new PanDrag(1, 300, 200, 1000, 5, 2);
    expect(d.move(302, 200, 10, plot, 401, 1)).toEqual({});
    const u = d.move(302, 210, 20, plot, 401, 1);
    expect(u.start).toBeUndefined();
    expect(u.manualY).toEqual({ center: 5 + (10 / 400) * 4, half: 2 });
  });

  test('a horizontal drag pans by the dragged share of the span, and stays vertical once vertical', () => {
    const d = new PanDrag(1, 300, 200, 1000, 0, 1);
    expect(d.move(380, 200, 10, plot, 401, 1).start).toBe(1000 - 40);
    d.move(380, 205, 20, plot, 401, 1);
    expect(d.move(400, 201, 30, plot, 401, 3).manualY).toEqual({ center: (1 / 400) * 2, half: 3 });
  });

  test('release velocity uses the moves of the last 100 ms only', () => {
    expect(
      releaseVelocity(
        [
          { x: 0, t: 0 },
          { x: 100, t: 150 },
          { x: 150, t: 200 },
          { x: 250, t: 250 },
        ],
        250,
      ),
    ).toBe(1.5);
    expect(releaseVelocity([{ x: 0, t: 0 }], 0)).toBe(0);
    expect(
      releaseVelocity(
        [
          { x: 0, t: 5 },
          { x: 9, t: 5 },
        ],
        5,
      ),
    ).toBe(0);
  });

  test('inertia decays by e^(-dt/280) and moves against the drag direction', () => {
    const r = inertiaStep(1, 280, 801, 800);
    expect(r.velocity).toBeCloseTo(Math.exp(-1));
    expect(r.delta).toBeCloseTo(-280 * (1 - Math.exp(-1)));
  });

  test('sample under the pointer runs from start at the plot left to start + span - 1 at its right', () => {
    expect(sampleAt(plot, 100, 401, plot.left)).toBe(100);
    expect(sampleAt(plot, 100, 401, plot.left + plot.width)).toBe(500);
  });
});

describe('placement', () => {
  test('the context menu stays inside the surface', () => {
    expect(menuPosition(790, 590, 800, 600)).toEqual({ left: 620, top: 315 });
    expect(menuPosition(10, 10, 100, 100)).toEqual({ left: 0, top: 0 });
    expect(menuPosition(50, 60, 800, 600)).toEqual({ left: 50, top: 60 });
  });

  test('the tooltip flips to the other side of the pointer near the plot edges', () => {
    const plot = { left: 48, top: 4, width: 800, height: 400 };
    expect(tooltipPosition({ x: 100, y: 100 }, { width: 150, height: 80 }, plot)).toEqual({ left: 114, top: 114 });
    expect(tooltipPosition({ x: 800, y: 380 }, { width: 150, height: 80 }, plot)).toEqual({ left: 636, top: 286 });
    expect(tooltipPosition({ x: 60, y: 20 }, { width: 900, height: 80 }, plot)).toEqual({ left: 54, top: 34 });
  });

  test('with 9 channels and channel 5 selected: channel 5 first, 5 more, 3 hidden', () => {
    const items = Array.from({ length: 9 }, (_, i) => ({ index: i, name: `CH${i + 1}`, color: '#000000', value: i }));
    const { lines, hidden } = tooltipLines(items, 5, false);
    expect(lines.map((l) => l.index)).toEqual([5, 0, 1, 2, 3, 4]);
    expect(hidden).toBe(3);
    expect(tooltipLines(items, -1, true)).toEqual({ lines: items, hidden: 0 });
  });

  test('the drawn cursor follows the pointer while hovering and keeps the answered values', () => {
    const c = { sample: 10, values: [1] };
    expect(drawnCursor(c, true, true, false, 12.6)).toEqual({ sample: 13, values: [1] });
    expect(drawnCursor(c, true, true, true, 12.6)).toBe(c);
    expect(drawnCursor(c, true, false, false, 12.6)).toBe(c);
    expect(drawnCursor(c, false, true, false, 12.6)).toBeNull();
    expect(drawnCursor(null, true, true, false, 12.6)).toBeNull();
  });
});

describe('overview strip', () => {
  const ov = { min: 0, end: 10000, count: 10000 };

  test.each([
    ['ArrowLeft', { start: 1900, span: 1000 }],
    ['ArrowRight', { start: 2100, span: 1000 }],
    ['Home', { start: 0, span: 1000 }],
    ['End', { start: 9000, span: 1000 }],
    ['+', { start: 2100, span: 800 }],
    ['=', { start: 2100, span: 800 }],
    ['-', { start: 1875, span: 1250 }],
    ['a', null],
  ])('%s on {2000, 1000}', (key, expected) => {
    expect(overviewKey(key, { start: 2000, span: 1000 }, ov.min, ov.end)).toEqual(expected);
  });

  test('"+" on a span of 24 asks for 19.2 and gets the minimum 20', () => {
    const target = overviewKey('+', { start: 100, span: 24 }, 0, 10000)!;
    expect(target.span).toBeCloseTo(19.2);
    expect(overviewJump(target, ov, 20000)?.span).toBe(20);
  });

  test('pressing at the right end with span 1000 on 10000 samples starts at 9000', () => {
    const sample = overviewSample(500, 100, 400, ov);
    expect(sample).toBe(10000);
    expect(overviewJump({ start: sample - 500, span: 1000 }, ov, 20000)).toEqual({ start: 9000, span: 1000 });
    expect(overviewJump({ start: 5, span: 1000 }, { min: 0, end: 0, count: 0 }, 20000)).toBeNull();
  });
});
