// The chart's instrument readings against the real program: the stream's
// health in the status bar (frames per second, frames the parser dropped),
// and the time axis of the core's views, cursors and CSV file.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openChart, openCoreConnection, startJustFloatDevice } from './chart-helpers.mjs';

/** Two-channel JustFloat, 10 frames every 20 ms (about 500 frames/s). */
const startDevice = () => startJustFloatDevice({ values: (n) => [Math.sin(n / 30), n % 50], framesPerTick: 10 });

export const tests = [
  {
    name: 'stream health in the status bar while the chart is shown; time-axis view, cursor and CSV',
    async run(t) {
      const { page, assert } = t;
      const device = await startDevice();
      try {
        await openChart(t);
        await t.call('wave_protocol', { mode: 'justfloat' });
        await openCoreConnection(t, device.port);

        // Frames per second, polled once a second: about 500 from this device.
        await page.waitForFunction(
          () => {
            const m = /^(\d+) 帧\/秒$/.exec(document.querySelector('[data-testid="chart-health-fps"]')?.textContent ?? '');
            return m !== null && Number(m[1]) >= 100;
          },
          null,
          { timeout: 15000 },
        );
        const fps = Number(/^(\d+)/.exec(await page.textContent('[data-testid="chart-health-fps"]'))[1]);
        assert.ok(fps >= 100 && fps <= 2000, `frames/s ${fps}`);
        assert.equal(await page.locator('[data-testid="chart-health-dropped"]').count(), 0);

        // A frame with a NaN is dropped by the parser and counted.
        device.send([Number.NaN, 1]);
        await page.waitForSelector('[data-testid="chart-health-dropped"]', { timeout: 10000 });
        assert.match(await page.textContent('[data-testid="chart-health-dropped"]'), /^· 丢弃 [1-9]\d*$/);
        const health = await t.call('wave_health');
        assert.ok(health.droppedFrames >= 1 && health.frames > 0, JSON.stringify(health));

        // The time axis: a window in seconds answers points with their times.
        const summary = await t.call('wave_summary');
        assert.ok(summary.time.last > summary.time.first, JSON.stringify(summary.time));
        const view = await t.call('wave_view', {
          start: summary.time.first,
          end: summary.time.last,
          width: 400,
          request: 1,
          axis: 'time',
        });
        assert.equal(view.traces.length, 2);
        assert.ok(view.times.length > 10, `${view.times.length} times`);
        for (let i = 1; i < view.times.length; i++) {
          assert.ok(view.times[i][0] > view.times[i - 1][0] && view.times[i][1] >= view.times[i - 1][1], 'times in order');
        }
        const cursor = await t.call('wave_cursor', { time: summary.time.last });
        assert.equal(cursor.values.length, 2);
        assert.ok(cursor.time <= summary.time.last + 1, JSON.stringify(cursor));

        // Another tab: the health reading goes away with the chart.
        await page.click('[data-testid="tab-data"]');
        await page.waitForSelector('[data-testid="chart-health"]', { state: 'detached' });

        await t.call('serial_close');
        assert.equal(await t.call('wave_export_csv', { filename: 'wave_time.csv', time: true }), true);
        const text = readFileSync(join(t.serve.saveDir, 'wave_time.csv'), 'utf8');
        const lines = text.split('\r\n');
        assert.equal(lines[0], '\ufeffindex,time,CH1,CH2');
        assert.match(lines[1], /^\d+,\d+\.\d{6},/);
      } finally {
        await device.close();
      }
    },
  },
];
