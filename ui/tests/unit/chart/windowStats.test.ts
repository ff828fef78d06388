import { describe, expect, test } from 'vitest';
import type { WindowStats } from '../../../src/bridge/viewExtras';
import { WindowStatsPoller } from '../../../src/chart/windowStats';
import { deferred } from '../fakeIpc';

function setup() {
  let time = 0;
  const timers = new Map<number, { cb: () => void; at: number }>();
  let id = 0;
  const asked: [number, number][] = [];
  const answers: ReturnType<typeof deferred<WindowStats>>[] = [];
  const seen: (WindowStats | null)[] = [];
  const poller = new WindowStatsPoller(
    (start, end) => {
      asked.push([start, end]);
      const d = deferred<WindowStats>();
      answers.push(d);
      return d.promise;
    },
    {
      now: () => time,
      setTimer: (cb, ms) => (timers.set(++id, { cb, at: time + ms }), id),
      clearTimer: (h) => timers.delete(h as number),
    },
    (s) => seen.push(s),
  );
  return {
    poller,
    asked,
    answers,
    seen,
    advance(ms: number) {
      time += ms;
      for (const [k, t] of [...timers]) {
        if (t.at <= time) {
          timers.delete(k);
          t.cb();
        }
      }
    },
  };
}

const stats = (revision: number): WindowStats => ({ generation: 0, revision, channels: [] });

describe('window statistics at a low rate', () => {
  test('one request in flight, at most one per 250 ms, and the newest wish is served last', async () => {
    const t = setup();
    t.poller.want({ start: 0.4, end: 99.6, revision: 1 });
    expect(t.asked).toEqual([[0, 100]]);
    t.poller.want({ start: 1, end: 100, revision: 2 });
    t.poller.want({ start: 2, end: 101, revision: 3 });
    expect(t.asked).toHaveLength(1);
    t.answers[0].resolve(stats(1));
    await Promise.resolve();
    await Promise.resolve();
    expect(t.seen).toEqual([stats(1)]);
    // Answered quickly: the next waits for the interval.
    expect(t.asked).toHaveLength(1);
    t.advance(249);
    expect(t.asked).toHaveLength(1);
    t.advance(1);
    expect(t.asked).toEqual([
      [0, 100],
      [2, 101],
    ]);
    // The same window again asks nothing.
    t.answers[1].resolve(stats(3));
    await Promise.resolve();
    await Promise.resolve();
    t.advance(1000);
    t.poller.want({ start: 2, end: 101, revision: 3 });
    expect(t.asked).toHaveLength(2);
  });

  test('hiding stops asking and drops the figures; an answer after that is ignored', async () => {
    const t = setup();
    t.poller.want({ start: 0, end: 10, revision: 1 });
    t.poller.want(null);
    t.answers[0].resolve(stats(1));
    await Promise.resolve();
    await Promise.resolve();
    expect(t.seen).toEqual([]);
    expect(t.poller.stats).toBeNull();
  });
});

describe('statistics rows', () => {
  test('visible channels only; a channel without finite samples reads "-", gaps are counted', async () => {
    const { statsRows } = await import('../../../src/chart/windowStats');
    const { formatReadout } = await import('../../../src/chart/format');
    const channels = [
      { name: 'a', color: '#111111', visible: true },
      { name: 'b', color: '#222222', visible: false },
      { name: 'c', color: '#333333', visible: true },
    ];
    const s: WindowStats = {
      generation: 0,
      revision: 0,
      channels: [
        { channel: 0, count: 3, gaps: 1, min: -1, max: 2.5, mean: 0.5, rms: 1.5, peakToPeak: 3.5 },
        { channel: 1, count: 2, gaps: 0, min: 0, max: 1, mean: 0.5, rms: 0.7, peakToPeak: 1 },
        { channel: 2, count: 0, gaps: 4, min: null, max: null, mean: null, rms: null, peakToPeak: null },
      ],
    };
    const rows = statsRows(channels, s, (v) => formatReadout(v, 2));
    expect(rows.map((r) => [r.name, r.figures, r.gaps])).toEqual([
      ['a', ['-1', '2.50', '0.50', '1.50', '3.50'], 1],
      ['c', ['-', '-', '-', '-', '-'], 4],
    ]);
    expect(statsRows(channels, null, String)[0].figures).toEqual(['null', 'null', 'null', 'null', 'null']);
  });
});
