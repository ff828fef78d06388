import { describe, expect, test } from 'vitest';
import { interpolate, NavigationAnimator, type AnimatorClock } from '../../../src/chart/animator';
import { ChartState } from '../../../src/chart/chartState';
import { CoreBridge } from '../../../src/bridge/coreBridge';
import { FakeIpc } from '../fakeIpc';
import { channel, summary } from './helpers';

/** A clock whose display frames run when the test says so. */
class FakeClock implements AnimatorClock {
  time = 0;
  reduced = false;
  hidden = false;
  private frames = new Map<number, () => void>();
  private next = 1;
  now = () => this.time;
  requestFrame = (cb: () => void) => {
    this.frames.set(this.next, cb);
    return this.next++;
  };
  cancelFrame = (id: number) => void this.frames.delete(id);
  reducedMotion = () => this.reduced;
  pageHidden = () => this.hidden;
  advance(ms: number) {
    this.time += ms;
    const due = [...this.frames.values()];
    this.frames.clear();
    for (const f of due) f();
  }
  get pending() {
    return this.frames.size;
  }
}

function setup() {
  const ipc = new FakeIpc();
  ipc.answers.set('wave_summary', () => summary([channel(0, 100000)]));
  ipc.answers.set('wave_view', (a) => ({ generation: 0, revision: 0, request: a.request, traces: [], min: null, max: null }));
  const state = new ChartState(new CoreBridge(ipc));
  state.summary = summary([channel(0, 100000)]);
  state.start = 1000;
  state.span = 400;
  state.following = false;
  const clock = new FakeClock();
  return { state, clock, animator: new NavigationAnimator(state, clock) };
}

describe('navigation animator', () => {
  test('interpolation keeps the zoom anchor fixed and ends on the target', () => {
    const a = { start: 1000, span: 400 };
    const b = { start: 950, span: 500 };
    for (const p of [0, 0.3, 0.7, 1]) {
      const w = interpolate(a, b, p);
      // The sample at the middle of the window (the anchor) stays at 1200.
      expect(w.start + w.span / 2).toBeCloseTo(1200);
    }
    expect(interpolate(a, b, 1)).toEqual({ start: 950, span: 500 });
    expect(interpolate(a, { start: 1100, span: 400 }, 0.5).start).toBeCloseTo(1000 + 100 * 0.875);
  });

  test('zoom 1.25 at the middle of {1000, 400} without animation gives {950, 500}', () => {
    const { state, animator } = setup();
    animator.zoom(1.25, 0.5);
    expect([state.start, state.span]).toEqual([950, 500]);
  });

  test('an animated zoom reaches its target after 140 ms; current() reports the target meanwhile', () => {
    const { state, clock, animator } = setup();
    animator.zoom(1.25, 0.5, true);
    expect(animator.current()).toEqual({ start: 950, span: 500 });
    clock.advance(70);
    expect(state.span).toBeGreaterThan(400);
    expect(state.span).toBeLessThan(500);
    clock.advance(70);
    expect([state.start, state.span]).toEqual([950, 500]);
    expect(clock.pending).toBe(0);
    expect(animator.current()).toEqual({ start: 950, span: 500 });
  });

  test('an explicit navigation stops a running animation', () => {
    const { state, clock, animator } = setup();
    animator.zoom(2, 0, true);
    clock.advance(20);
    state.fitAll();
    const after = [state.start, state.span];
    clock.advance(200);
    expect([state.start, state.span]).toEqual(after);
  });

  test('reduced motion jumps at once', () => {
    const { state, clock, animator } = setup();
    clock.reduced = true;
    animator.zoom(0.5, 1, true);
    expect([state.start, state.span, clock.pending]).toEqual([1200, 200, 0]);
  });

  test('zoom and pan ignore unusable input; zooming past the limits is clamped', () => {
    const { state, animator } = setup();
    for (const [f, a] of [
      [NaN, 0.5],
      [0, 0.5],
      [-1, 0.5],
      [2, NaN],
    ])
      animator.zoom(f, a);
    animator.pan(NaN);
    expect([state.start, state.span]).toEqual([1000, 400]);
    animator.zoom(0.001, 0);
    expect(state.span).toBe(20);
    animator.pan(-5000);
    expect(state.start).toBe(0);
  });
});
