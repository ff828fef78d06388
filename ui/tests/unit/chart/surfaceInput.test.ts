import { describe, expect, test } from 'vitest';
import { MeasureCursors } from '../../../src/chart/measure';
import { SurfaceInput, type SurfaceChart } from '../../../src/chart/surfaceInput';
import type { ManualY } from '../../../src/chart/viewModel';

const PLOT = { left: 48, top: 4, width: 1000, height: 300 };

/** A surface over a fake chart (window {1000, 1001} so one pixel is one sample), clock, frames and timers. */
function setup(opts: { quickScroll?: boolean; cursors?: boolean; following?: boolean } = {}) {
  let time = 0;
  const frames = new Map<number, () => void>();
  const timers = new Map<number, () => void>();
  let nextId = 1;
  const calls: string[] = [];
  const chart: { -readonly [K in keyof SurfaceChart]: SurfaceChart[K] } & { manualY: ManualY | null; hovered: (number | null)[] } = {
    start: 1000,
    span: 1001,
    scaleY: 1,
    following: opts.following ?? false,
    manualY: null,
    hovered: [],
    yBounds: () => ({ min: -1, max: 1 }),
    range(start) {
      this.start = start;
    },
    setManualY(r) {
      this.manualY = r;
    },
    setScaleY(s) {
      this.scaleY = s;
    },
    hover(s) {
      this.hovered.push(s);
    },
  };
  const reads: number[] = [];
  let changedHook: () => void = () => undefined;
  const cursors = opts.cursors ? new MeasureCursors(async (s) => (reads.push(s), { sample: s, time: s / 100, values: [s] })) : null;
  const input = new SurfaceInput(
    chart,
    { cancel: () => calls.push('cancel'), zoom: (f, a, anim) => calls.push(`zoom ${f.toFixed(4)} ${a} ${anim}`), pan: (d) => calls.push(`pan ${d}`) },
    {
      now: () => time,
      requestFrame: (cb) => (frames.set(nextId, cb), nextId++),
      cancelFrame: (id) => frames.delete(id),
      setTimer: (cb) => (timers.set(nextId, cb), nextId++),
      clearTimer: (id) => timers.delete(id as number),
      reducedMotion: () => false,
      pageHidden: () => false,
      prefs: () => ({ quickScroll: opts.quickScroll ?? true, wheelZoom: false }),
      plot: () => PLOT,
      capture: (id) => calls.push(`capture ${id}`),
      release: (id) => calls.push(`release ${id}`),
      changed: () => changedHook(),
    },
    cursors,
  );
  return {
    shown: [] as boolean[],
    onChanged(cb: () => void) {
      changedHook = cb;
    },
    chart,
    input,
    cursors,
    reads,
    calls,
    advance(ms: number) {
      time += ms;
    },
    runFrame() {
      const [id, cb] = [...frames][0] ?? [];
      if (id === undefined) return false;
      frames.delete(id);
      cb!();
      return true;
    },
    runTimers() {
      for (const [id, cb] of [...timers]) {
        timers.delete(id);
        cb();
      }
    },
    pending: () => ({ frames: frames.size, timers: timers.size }),
  };
}

describe('dragging', () => {
  test('2 px does not pan; 2 px across and 10 down moves only the vertical range', () => {
    const t = setup();
    t.input.pointerDown({ pointerId: 1, x: 500, y: 100 });
    t.input.pointerMove({ pointerId: 1, x: 502, y: 100 });
    expect([t.chart.start, t.chart.manualY]).toEqual([1000, null]);
    t.input.pointerMove({ pointerId: 1, x: 502, y: 110 });
    expect(t.chart.start).toBe(1000);
    expect(t.chart.manualY).toEqual({ center: (10 / 300) * 2, half: 1 });
    t.input.pointerUp({ pointerId: 1 }, false);
    expect(t.calls).toContain('release 1');
    expect(t.input.dragging).toBe(false);
  });

  test('a fast release glides with decaying velocity; without quick scroll it stops at once', () => {
    for (const quickScroll of [true, false]) {
      const t = setup({ quickScroll });
      t.input.pointerDown({ pointerId: 1, x: 500, y: 100 });
      for (let i = 1; i <= 5; i++) {
        t.advance(10);
        t.input.pointerMove({ pointerId: 1, x: 500 - 20 * i, y: 100 });
      }
      expect(t.chart.start).toBe(1100);
      t.input.pointerUp({ pointerId: 1 }, false);
      expect(t.input.inertiaRunning).toBe(quickScroll);
      if (!quickScroll) continue;
      t.advance(16);
      t.runFrame();
      // 2 px/ms for 16 ms decaying with tau 280: about 31 samples further.
      expect(t.chart.start).toBeCloseTo(1100 + 2 * 280 * (1 - Math.exp(-16 / 280)), 6);
      let frames = 0;
      while (t.runFrame() && frames < 1000) {
        t.advance(16);
        frames++;
      }
      expect(t.input.inertiaRunning).toBe(false);
      expect(t.chart.start).toBeLessThan(1100 + 2 * 280 + 1);
    }
  });

  test('hover asks for the sample under a still pointer after 10 ms, once', () => {
    const t = setup();
    t.onChanged(() => t.shown.push(t.input.hoverActive));
    t.input.pointerMove({ pointerId: 1, x: 548, y: 50 });
    // The surface hears of the move with the hover already active.
    expect(t.shown).toEqual([true]);
    t.input.pointerMove({ pointerId: 1, x: 549, y: 50 });
    expect(t.pending().timers).toBe(1);
    t.runTimers();
    expect(t.chart.hovered).toEqual([1501]);
    t.input.pointerMove({ pointerId: 1, x: 10, y: 50 });
    expect([t.input.hoverActive, t.chart.hovered.at(-1)]).toEqual([false, null]);
  });

  test('wheel: Shift scales Y, Ctrl zooms about the pointer, sideways pans; plain vertical scroll is left to the page', () => {
    const t = setup();
    const base = { deltaX: 0, deltaMode: 0, ctrlKey: false, shiftKey: false, metaKey: false, x: 548, y: 50, wheelDelta: -120 };
    expect(t.input.wheel({ ...base, deltaY: -100, shiftKey: true })).toBe(true);
    expect(t.chart.scaleY).toBeCloseTo(1.25);
    t.input.ctrlKey(true);
    expect(t.input.wheel({ ...base, deltaY: 100, ctrlKey: true, wheelDelta: -120 })).toBe(true);
    expect(t.calls.at(-1)).toBe('zoom 1.2500 0.5 true');
    expect(t.input.wheel({ ...base, deltaY: 0, deltaX: 50, wheelDelta: 0 })).toBe(true);
    expect(t.calls.at(-1)).toBe('pan 50');
    expect(t.input.wheel({ ...base, deltaY: 100 })).toBe(false);
  });
});

describe('measurement cursors', () => {
  test('shown at a third and two thirds; a click moves the nearest; a press on a line drags it', async () => {
    const t = setup({ cursors: true });
    t.cursors!.setEnabled(true, { start: 1000, span: 1001, live: false });
    expect(t.cursors!.snapshot(1000)).toMatchObject({ a: 1334, b: 1667, active: 'a' });

    // A click (press and release without moving) at sample 1700: B is nearer.
    t.input.pointerDown({ pointerId: 1, x: 748, y: 100 });
    t.input.pointerUp({ pointerId: 1 }, false);
    expect(t.cursors!.snapshot(1000)).toMatchObject({ a: 1334, b: 1700, active: 'b' });
    expect(t.chart.start).toBe(1000);

    // A press within 6 px of A's line grabs A; moving drags it, not the window.
    t.input.pointerDown({ pointerId: 2, x: 48 + 334 + 4, y: 100 });
    expect(t.input.draggingCursor).toBe('a');
    t.input.pointerMove({ pointerId: 2, x: 48 + 100, y: 100 });
    t.input.pointerUp({ pointerId: 2 }, false);
    expect(t.chart.start).toBe(1000);
    expect(t.cursors!.snapshot(1000)).toMatchObject({ a: 1100, active: 'a' });

    // Keys: 2 chooses B, arrows move it by one sample, Shift by a tenth of the window.
    expect(t.input.key('2', false)).toBe(true);
    t.input.key('ArrowRight', false);
    t.input.key('ArrowLeft', true);
    expect(t.cursors!.snapshot(1000).b).toBe(1700 + 1 - 100);
    expect(t.input.key('x', false)).toBe(false);

    await Promise.resolve();
    await Promise.resolve();
    const m = t.cursors!.snapshot(1000);
    expect([m.readings.a?.sample, m.readings.b?.sample, m.readings.b?.time]).toEqual([1100, 1601, 16.01]);
  });

  test('a drag that moves pans as before; with cursors hidden a click places nothing', () => {
    const t = setup({ cursors: true });
    t.cursors!.setEnabled(true, { start: 1000, span: 1001, live: false });
    t.input.pointerDown({ pointerId: 1, x: 500, y: 100 });
    t.input.pointerMove({ pointerId: 1, x: 520, y: 100 });
    t.input.pointerUp({ pointerId: 1 }, false);
    expect(t.chart.start).toBe(980);
    expect(t.cursors!.snapshot(980)).toMatchObject({ a: 1334, b: 1667 });
    t.cursors!.setEnabled(false, { start: 980, span: 1001, live: false });
    t.input.pointerDown({ pointerId: 2, x: 600, y: 100 });
    t.input.pointerUp({ pointerId: 2 }, false);
    expect(t.cursors!.snapshot(980)).toMatchObject({ enabled: false, a: null, b: null });
    expect(t.input.key('1', false)).toBe(false);
  });

  test('while following, cursors keep their place on screen; a static window keeps them on their samples', () => {
    const t = setup({ cursors: true, following: true });
    const c = t.cursors!;
    c.setEnabled(true, { start: 1000, span: 1001, live: true });
    c.windowMoved({ start: 1050, live: true }, 1000);
    expect(c.snapshot(1050)).toMatchObject({ a: 1384, b: 1717 });
    c.windowMoved({ start: 1050, live: false }, 1050);
    expect(c.snapshot(900)).toMatchObject({ a: 1384, b: 1717 });
  });
});
