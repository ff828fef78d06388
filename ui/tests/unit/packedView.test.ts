import { describe, expect, test } from 'vitest';
import { CoreBridge } from '../../src/bridge/coreBridge';
import { FakeIpc } from './fakeIpc';

describe('packed views', () => {
  test('one wave_view call brings flat arrays (offsets from x0, NaN gaps) and the summary', async () => {
    const ipc = new FakeIpc();
    const summary = { generation: 2, revision: 9, protocol: 'auto', detected: null, paused: false, channels: [] };
    ipc.answers.set('wave_view', (a) => ({
      generation: 2,
      revision: 9,
      request: a.request,
      traces: [
        // offsets 0 and 3; float64 values 1.5 and a gap
        { channel: 1, x0: 100, n: 2, x: 'AAAAAAMAAAA=', y: 'AAAAAAAA+D8AAAAAAAD4fw==' },
        { channel: 3, x0: 0, n: 0, x: null, y32: '' },
        // consecutive samples 7, 8, 9; float32 values 1.5, a gap, -2
        { channel: 4, x0: 7, n: 3, x: null, y32: 'AADAPwAAwH8AAADA' },
      ],
      min: 1.5,
      max: 1.5,
      summary,
    }));
    const bridge = new CoreBridge(ipc);
    const got = await bridge.wave.viewWithSummary({ start: -9, end: 0, width: 10, request: 4, latest: true });
    expect(ipc.calls).toEqual([{ cmd: 'wave_view', args: { start: -9, end: 0, width: 10, request: 4, latest: true, summary: true, packed: true } }]);
    expect(got.summary).toEqual(summary);
    expect(got.view.request).toBe(4);
    expect([got.view.min, got.view.max]).toEqual([1.5, 1.5]);
    const [a, b, c] = got.view.traces;
    expect(a.channel).toBe(1);
    expect(Array.from(a.xs)).toEqual([100, 103]);
    expect(Array.from(a.ys)).toEqual([1.5, NaN]);
    expect([b.channel, b.xs.length, b.ys.length]).toEqual([3, 0, 0]);
    expect(c.channel).toBe(4);
    expect(Array.from(c.xs)).toEqual([7, 8, 9]);
    expect(Array.from(c.ys)).toEqual([1.5, NaN, -2]);
    expect(c.ys).toBeInstanceOf(Float64Array);
  });

  test('an answer without a summary is an error, not an empty chart', async () => {
    const ipc = new FakeIpc();
    ipc.answers.set('wave_view', (a) => ({ generation: 0, revision: 0, request: a.request, traces: [], min: null, max: null }));
    const bridge = new CoreBridge(ipc);
    await expect(bridge.wave.viewWithSummary({ start: 0, end: 1, width: 1, request: 1, latest: false })).rejects.toThrow();
  });
});
