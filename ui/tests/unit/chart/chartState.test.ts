import { describe, expect, test } from 'vitest';
import { CoreBridge } from '../../../src/bridge/coreBridge';
import type { WaveSummary } from '../../../src/bridge/types';
import { ChartState, type ChartPage } from '../../../src/chart/chartState';
import { deferred, FakeIpc, settle } from '../fakeIpc';
import { channel, summary } from './helpers';

/** A packed view answer with its summary. */
function answer(s: WaveSummary, request: number) {
  return { generation: s.generation, revision: s.revision, request, traces: [], min: null, max: null, summary: structuredClone(s) };
}

/** A core whose summary and views are answered from the test's current data. */
function setup(initial: WaveSummary = summary([])) {
  const ipc = new FakeIpc();
  let current = initial;
  ipc.answers.set('wave_summary', () => structuredClone(current));
  ipc.answers.set('wave_view', (a) => answer(current, a.request as number));
  const state = new ChartState(new CoreBridge(ipc));
  state.visible = true;
  return {
    ipc,
    state,
    set(s: WaveSummary) {
      current = s;
    },
    views: () => ipc.calls.filter((c) => c.cmd === 'wave_view').map((c) => c.args),
  };
}

const page = (followLatest = true): ChartPage => ({
  followLatest: () => followLatest,
  pageHidden: () => false,
  onPageShown: () => () => undefined,
  onUnload: () => undefined,
});

describe('refresh', () => {
  test("following asks for the newest two spans, counted from the core's newest sample, with the summary", async () => {
    const t = setup(summary([channel(0, 1000)]));
    await t.state.refresh();
    expect([t.state.start, t.state.span, t.state.following]).toEqual([500, 500, true]);
    expect(t.views()).toEqual([{ start: -999, end: 0, width: 1600, request: 1, latest: true, summary: true, packed: true }]);
    expect(t.ipc.commands()).not.toContain('wave_summary');

    t.set(summary([channel(0, 1001)], { revision: 1 }));
    await t.state.refresh();
    expect(t.state.start).toBe(501);
  });

  test('a static window asks for one span on either side; panning back to the end follows again', async () => {
    const t = setup(summary([channel(0, 1000)]));
    await t.state.refresh();
    t.state.range(250);
    expect(t.state.following).toBe(false);
    await settle();
    t.set(summary([channel(0, 1100)]));
    await t.state.refresh();
    expect([t.state.start, t.state.following]).toEqual([250, false]);
    expect(t.views().at(-1)).toMatchObject({ start: -250, end: 1249, width: 2400, latest: false });
    t.state.range(600);
    expect(t.state.following).toBe(true);
  });

  test('fit all shows every sample and asks for all of it at the plot width', async () => {
    const t = setup(summary([channel(0, 50000)]));
    t.state.width = 700;
    await t.state.refresh();
    t.state.fitAll();
    expect([t.state.start, t.state.span, t.state.fitting, t.state.following]).toEqual([0, 50000, true, false]);
    await settle();
    await t.state.refresh();
    expect(t.views().at(-1)).toMatchObject({ start: 0, end: Number.MAX_SAFE_INTEGER, width: 700, latest: false });
  });

  test('fit all without data does nothing', async () => {
    const t = setup(summary([channel(5, 5)]));
    await t.state.refresh();
    const epoch = t.state.navigationEpoch;
    t.state.fitAll();
    expect([t.state.fitting, t.state.navigationEpoch]).toEqual([false, epoch]);
  });

  test('Auto while a fitted view is on its way shows the latest 500 samples, not the fitted span', async () => {
    const t = setup(summary([channel(0, 4929)]));
    await t.state.refresh();
    t.state.fitAll();
    const gate = deferred<unknown>();
    t.ipc.answers.set('wave_view', () => gate.promise);
    const running = t.state.refresh();
    await settle();
    t.state.auto();
    t.set(summary([channel(0, 5000)], { revision: 1 }));
    gate.resolve(answer(summary([channel(0, 5000)], { revision: 1 }), 3));
    t.ipc.answers.set('wave_view', (a) => answer(summary([channel(0, 5000)], { revision: 1 }), a.request as number));
    await running;
    expect([t.state.start, t.state.span, t.state.following, t.state.fitting]).toEqual([4500, 500, true, false]);
    expect(t.views().at(-1)).toMatchObject({ latest: true, start: -999 });
  });

  test('calls made while a refresh runs are coalesced into one more round', async () => {
    const t = setup(summary([channel(0, 100)]));
    const gate = deferred<unknown>();
    t.ipc.answers.set('wave_view', () => gate.promise);
    const first = t.state.refresh();
    void t.state.refresh();
    void t.state.refresh();
    await settle();
    expect(t.views()).toHaveLength(1);
    t.ipc.answers.set('wave_view', (a) => answer(summary([channel(0, 100)]), a.request as number));
    gate.resolve(answer(summary([channel(0, 100)]), 1));
    await first;
    expect(t.views()).toHaveLength(2);
  });

  test('an answer that arrives after a clear was issued is discarded and fetched again', async () => {
    const t = setup(summary([channel(0, 100)]));
    const stale = deferred<unknown>();
    t.ipc.answers.set('wave_view', () => stale.promise);
    const running = t.state.refresh();
    await settle();
    t.set(summary([], { generation: 1 }));
    t.ipc.answers.set('wave_view', (a) => answer(summary([], { generation: 1 }), a.request as number));
    const cleared = t.state.clear();
    stale.resolve(answer(summary([channel(0, 100)]), 1));
    await running;
    await cleared;
    expect(t.state.summary.generation).toBe(1);
    expect(t.state.summary.channels).toEqual([]);
    expect(t.ipc.commands()).toContain('wave_clear');
  });

  test('while following live data the next refresh waits only for the next display frame', async () => {
    const t = setup(summary([channel(0, 1000)], { revision: 1 }));
    const frames: (() => void)[] = [];
    t.state.init({ ...page(true), nextFrame: (cb) => frames.push(cb) });
    await settle();
    expect(frames).toHaveLength(1); // revision 0 -> 1: more may come
    t.set(summary([channel(0, 1200)], { revision: 2 }));
    frames.shift()?.();
    await settle();
    expect(t.state.start).toBe(700);
    expect(frames).toHaveLength(1);
    frames.shift()?.(); // nothing new: the chart waits for the core's notice again
    await settle();
    expect(frames).toHaveLength(0);
    t.state.range(10); // a still window needs no frame pacing
    t.set(summary([channel(0, 1300)], { revision: 3 }));
    await t.state.refresh();
    expect(frames).toHaveLength(0);
  });

  test('hidden: the summary stays current but no view is fetched', async () => {
    const t = setup(summary([channel(0, 100)]));
    t.state.visible = false;
    await t.state.refresh();
    expect(t.state.summary.channels).toHaveLength(1);
    expect(t.views()).toHaveLength(0);
  });

  test('a failing refresh shows its message', async () => {
    const t = setup();
    t.ipc.answers.set('wave_view', () => {
      throw { code: 'error.task', params: { detail: 'boom' } };
    });
    await t.state.refresh();
    expect(t.state.error).toMatch(/boom$/);
  });

  test('init follows the preference, subscribes to wave:changed and refreshes on it', async () => {
    const t = setup(summary([channel(0, 10)]));
    t.state.init(page(false));
    await settle();
    expect(t.state.following).toBe(false);
    const before = t.views().length;
    t.ipc.emit('wave:changed', null);
    await settle();
    expect(t.views().length).toBe(before + 1);
  });
});

describe('vertical zoom and modes', () => {
  test('the vertical zoom stays within 0.1..50; fitY and auto reset it', () => {
    const t = setup();
    for (let i = 0; i < 30; i++) t.state.setScaleY(t.state.scaleY * 1.25);
    expect(t.state.scaleY).toBe(50);
    t.state.setScaleY(0.001);
    expect(t.state.scaleY).toBe(0.1);
    t.state.setManualY({ center: 0, half: 1 });
    t.state.fitY();
    expect([t.state.scaleY, t.state.manualY]).toEqual([1, null]);
    t.state.setScaleY(4);
    t.state.range(0, 50);
    t.state.auto();
    expect([t.state.scaleY, t.state.span, t.state.following]).toEqual([1, 500, true]);
  });

  test('while following, the window moves when the view arrives; a pan meanwhile wins', async () => {
    const t = setup(summary([channel(0, 1000)]));
    await t.state.refresh();
    const gate = deferred<unknown>();
    t.ipc.answers.set('wave_view', () => gate.promise);
    t.set(summary([channel(0, 1100)]));
    const running = t.state.refresh();
    await settle();
    expect(t.state.start).toBe(500);
    t.state.range(100);
    gate.resolve(answer(summary([channel(0, 1100)]), 2));
    await running;
    expect([t.state.start, t.state.following]).toEqual([100, false]);
  });
});

describe('commands', () => {
  test('clear resets selection, cursor, view and vertical range and follows again', async () => {
    const t = setup(summary([channel(0, 1000)]));
    await t.state.refresh();
    t.state.select(0);
    t.state.manualY = { center: 1, half: 1 };
    t.state.range(10);
    await t.state.clear();
    expect([t.state.selected, t.state.cursor, t.state.manualY, t.state.following, t.state.error]).toEqual([-1, null, null, true, '']);
  });

  test('pause sends the opposite of the freshly read flag', async () => {
    const t = setup(summary([], { paused: true }));
    await t.state.pause();
    expect(t.ipc.calls.find((c) => c.cmd === 'wave_pause')?.args).toEqual({ paused: false });
  });

  test("channel merges the changes over the channel's current summary", async () => {
    const t = setup(summary([channel(0, 5, { name: 'a', gain: 2 })]));
    await t.state.channel(0, { visible: false });
    expect(t.ipc.calls.find((c) => c.cmd === 'wave_channel')?.args).toEqual({
      index: 0,
      channel: { ...channel(0, 5, { name: 'a', gain: 2 }), visible: false },
    });
    await t.state.channel(4, { name: 'x' });
    expect(t.ipc.commands().filter((c) => c === 'wave_channel')).toHaveLength(1);
  });

  test('a refused setting becomes the chart error until the next successful command', async () => {
    const t = setup(summary([channel(0, 5)]));
    t.ipc.answers.set('wave_channel', () => {
      throw { code: 'error.wave.channel', params: { detail: '0' } };
    });
    await t.state.channel(0, { gain: 0 });
    expect(t.state.error).toBe('通道参数无效: 0');
    await t.state.protocol('json');
    expect(t.state.error).toBe('');
  });

  test('commands run one after another', async () => {
    const t = setup(summary([]));
    const gate = deferred<null>();
    t.ipc.answers.set('wave_protocol', () => gate.promise);
    const a = t.state.protocol('json');
    const b = t.state.clear();
    await settle();
    expect(t.ipc.commands()).not.toContain('wave_clear');
    gate.resolve(null);
    await Promise.all([a, b]);
    expect(t.ipc.commands().indexOf('wave_clear')).toBeGreaterThan(t.ipc.commands().indexOf('wave_protocol'));
  });

  test('CSV export refuses without channels and names the file by time', async () => {
    const t = setup(summary([]));
    await t.state.refresh();
    await t.state.exportCsv(1234);
    expect(t.state.error).toBe('无数据可导出');
    t.set(summary([channel(0, 5)]));
    await t.state.refresh();
    await t.state.exportCsv(1234);
    expect(t.ipc.calls.find((c) => c.cmd === 'wave_export_csv')?.args).toEqual({ filename: 'wave_1234.csv' });
  });

  test('the time axis asks views for time anchors and the CSV file for its time column', async () => {
    const t = setup(summary([channel(0, 1000)]));
    t.ipc.answers.set('wave_view', (a) => ({
      ...answer(summary([channel(0, 1000)]), a.request as number),
      timeline: [
        [500, 1],
        [999, 2],
      ],
    }));
    t.state.setXAxis('time');
    await settle();
    expect(t.views().at(-1)).toMatchObject({ latest: true, width: 1600, timeline: 200 });
    expect(t.state.timeline).toEqual([
      [500, 1],
      [999, 2],
    ]);
    await t.state.exportCsv(7);
    expect(t.ipc.calls.find((c) => c.cmd === 'wave_export_csv')?.args).toEqual({ filename: 'wave_7.csv', time: true });
    t.state.setXAxis('samples');
    await settle();
    expect(t.views().at(-1)).not.toHaveProperty('timeline');
    expect(t.state.timeline).toBeNull();
  });

  test('PNG export saves the rendered bytes; a render failure becomes the error', async () => {
    const t = setup();
    await t.state.exportPng(async () => new Uint8Array([1, 2]), 99);
    expect(t.ipc.calls.find((c) => c.cmd === 'save_binary_file')?.args).toEqual({ filename: 'wave_99.png', content: [1, 2] });
    await t.state.exportPng(async () => {
      throw new Error('Canvas2D unavailable');
    });
    expect(t.state.error).toBe('Canvas2D unavailable');
  });
});

describe('trigger', () => {
  test('a following view asks for the trigger and stands with its point in the middle; single stops there', async () => {
    const s = summary([channel(0, 10000)]);
    const t = setup(s);
    let found: { sample: number } | null = null;
    t.ipc.answers.set('wave_view', (a) => ({ ...answer(s, a.request as number), trigger: found }));
    await t.state.refresh();
    t.state.setTrigger({ edge: 'rising', channel: 0, level: 0.5 });
    await settle();
    expect(t.views().at(-1)).toMatchObject({
      latest: true,
      triggerChannel: 0,
      triggerLevel: 0.5,
      triggerEdge: 'rising',
      triggerPost: 249,
      triggerWithin: 4096,
    });
    expect([t.state.triggerStatus, t.state.triggerSample, t.state.start]).toEqual(['armed', null, 9500]);

    found = { sample: 9000 };
    await t.state.refresh();
    expect([t.state.triggerStatus, t.state.triggerSample, t.state.start, t.state.following]).toEqual(['triggered', 9000, 8750, true]);

    t.state.setTrigger({ sweep: 'single' });
    await settle();
    expect([t.state.start, t.state.following]).toEqual([8750, false]);
    found = { sample: 9400 };
    await t.state.refresh();
    expect(t.state.start).toBe(8750);
    expect(t.views().at(-1)).not.toHaveProperty('triggerChannel');

    t.state.setTrigger({ edge: 'off' });
    await settle();
    expect([t.state.triggerStatus, t.state.following]).toEqual([null, false]);
  });
});

describe('hover cursor', () => {
  test('only the newest request is kept; a failure clears the cursor', async () => {
    const t = setup(summary([channel(0, 10)]));
    const slow = deferred<unknown>();
    t.ipc.answers.set('wave_cursor', (a) => (a.sample === 3 ? slow.promise : { sample: a.sample, time: 0.5, values: [a.sample] }));
    const first = t.state.hover(2.6);
    const second = t.state.hover(7.2);
    await second;
    slow.resolve({ sample: 3, time: 0.1, values: [3] });
    await first;
    expect(t.state.cursor).toEqual({ sample: 7, values: [7], time: 0.5 });
    t.ipc.answers.set('wave_cursor', () => {
      throw { code: 'error.wave.viewport', params: { detail: '' } };
    });
    await t.state.hover(-4);
    expect(t.ipc.calls.at(-1)?.args).toEqual({ sample: 0, withTime: true });
    expect(t.state.cursor).toBeNull();
  });

  test('a command drops the cursor answer still on its way', async () => {
    const t = setup(summary([channel(0, 10)]));
    const slow = deferred<unknown>();
    t.ipc.answers.set('wave_cursor', () => slow.promise);
    const h = t.state.hover(4);
    const p = t.state.protocol('json');
    slow.resolve({ sample: 4, time: null, values: [1] });
    await Promise.all([h, p]);
    expect(t.state.cursor).toBeNull();
  });
});
