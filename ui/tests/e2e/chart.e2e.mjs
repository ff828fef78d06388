// The Chart tab against the real program: a loopback TCP server streams
// JustFloat frames, the core is connected to it as a TCP client, and the chart
// shows the channels live, pauses, reads values under the pointer, edits a
// channel, exports CSV and PNG, and clears.
import { readdirSync, readFileSync } from 'node:fs';
import { canvasPixels, openChart, openCoreConnection, startJustFloatDevice, waitForSamples } from './chart-helpers.mjs';
import { savedFile } from './lib/wait.mjs';

/** Three channels: a sine of amplitude 10, a ramp 0..99 and a constant -3. */
const startDevice = () => startJustFloatDevice({ values: (n) => [Math.sin(n / 40) * 10, n % 100, -3], framesPerTick: 20 });

/**
 * Runs `body()` on the chart tab of a fresh page once the core's connection to
 * a streaming device has put samples on the chart; the device is closed
 * whatever happens.
 */
async function withStreamingChart(t, body) {
  const device = await startDevice();
  try {
    await openChart(t);
    await openCoreConnection(t, device.port);
    await t.page.waitForFunction(
      () => /^可见样本 \d+ 至 \d+$/.test(document.querySelector('[data-testid="chart-overview"]')?.getAttribute('aria-valuetext') ?? ''),
      null,
      { timeout: 20000 },
    );
    await body();
  } finally {
    await device.close();
  }
}

/** The visible window from the overview strip's value text: [first, last]. */
async function visibleWindow(page) {
  const text = await page.getAttribute('[data-testid="chart-overview"]', 'aria-valuetext');
  const m = /^(?:可见样本|Visible samples) (\d+) (?:至|to) (\d+)$/.exec(text ?? '');
  return m ? [Number(m[1]), Number(m[2])] : null;
}

export const tests = [
  {
    name: 'an empty store: waiting state, the protocol list reaches the core, CSV export refuses',
    async run(t) {
      const { page, assert } = t;
      await openChart(t);
      await page.waitForFunction(() => document.querySelector('[data-testid="chart-surface"]')?.dataset.empty === 'true');
      assert.equal(await page.getAttribute('[data-testid="chart-overview"]', 'aria-valuetext'), '等待数据');
      assert.equal(await page.getAttribute('[data-testid="chart-overview"]', 'aria-disabled'), 'true');
      assert.equal(await page.getAttribute('[data-testid="chart-status"]', 'aria-label'), '● 实时');

      await page.selectOption('[data-testid="chart-protocol"]', 'justfloat');
      const deadline = Date.now() + 10000;
      while ((await t.call('wave_summary')).protocol !== 'justfloat' && Date.now() < deadline) await page.waitForTimeout(50);
      assert.equal((await t.call('wave_summary')).protocol, 'justfloat');

      // Fit all needs data; nothing changes.
      await page.click('[data-testid="chart-fit"]');
      assert.equal(await page.getAttribute('[data-testid="chart-fit"]', 'aria-pressed'), 'false');

      await page.click('[data-testid="chart-csv"]');
      await page.waitForSelector('[data-testid="chart-error"]');
      assert.equal((await page.textContent('[data-testid="chart-error"]')).trim(), '无数据可导出');
      assert.deepEqual(readdirSync(t.serve.saveDir), []);

      // The context menu opens inside the surface near its corner and closes on Escape.
      const box = await page.locator('[data-testid="chart-surface"]').boundingBox();
      await page.mouse.click(box.x + box.width - 5, box.y + box.height - 5, { button: 'right' });
      const menu = await page.locator('[data-testid="chart-menu"]').boundingBox();
      assert.ok(menu.x + menu.width <= box.x + box.width + 1 && menu.y + menu.height <= box.y + box.height + 1, 'menu inside');
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Auto');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid="chart-menu"]', { state: 'detached' });
    },
  },
  {
    name: 'a streaming JustFloat device shows live channels; pause, hover readout and clear',
    async run(t) {
      const { page, assert } = t;
      await withStreamingChart(t, async () => {
        await page.waitForSelector('[data-testid="chart-status"]');
        assert.equal(await page.getAttribute('[data-testid="chart-status"]', 'aria-label'), '● 实时');

        await page.click('[data-testid="chart-channels-toggle"]');
        await page.waitForFunction(() => document.querySelectorAll('[data-testid="chart-channel-row"]').length === 3);
        const names = await page.$$eval('[data-testid="chart-channel-row"] .name', (els) => els.map((e) => e.textContent));
        assert.deepEqual(names, ['CH1', 'CH2', 'CH3']);
        await page.waitForFunction(() => {
          const v = document.querySelectorAll('[data-testid="chart-channel-row"] .value')[2]?.textContent;
          return v === '-3';
        });

        // The first channel's trace is on the canvas in its colour.
        const deadline = Date.now() + 10000;
        let blue;
        while ((blue = await canvasPixels(page, '#2784cc', 24)) <= 100 && Date.now() < deadline) await page.waitForTimeout(100);
        assert.ok(blue > 100, `CH1 drawn (${blue} pixels)`);

        // Enough samples that the window (500 wide) can be dragged back.
        await waitForSamples(t, 2000);

        // Pause: the core stops storing, the button and badge say so.
        await page.click('[data-testid="chart-pause"]');
        await page.waitForFunction(() => document.querySelector('[data-testid="chart-pause"]')?.textContent?.trim() === '继续');
        // The pause symbol is drawn, not taken from a font that may lack U+23F8.
        assert.equal((await page.textContent('[data-testid="chart-status"]')).trim(), '暂停');
        assert.equal(await page.locator('[data-testid="chart-status"] svg rect').count(), 2);
        assert.equal(await page.getAttribute('[data-testid="chart-status"]', 'aria-label'), '⏸ 暂停');
        assert.equal((await t.call('wave_summary')).paused, true);

        // Hovering the plot reads every channel at the sample under the pointer.
        const box = await page.locator('[data-testid="chart-surface"]').boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 3);
        await page.mouse.move(box.x + box.width / 2 + 4, box.y + box.height / 3);
        await page.waitForSelector('[data-testid="chart-tooltip"]');
        await page.waitForFunction(() => document.querySelectorAll('[data-testid="chart-tooltip"] .line').length === 3);
        const third = await page.textContent('[data-testid="chart-tooltip"] .line:nth-of-type(4) .value');
        assert.equal(third, '-3');

        // Dragging to the left leaves follow mode; "Latest" returns to it.
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width / 2 + 150, box.y + box.height / 2, { steps: 6 });
        await page.mouse.up();
        await page.waitForSelector('[data-testid="chart-latest"]');
        await page.click('[data-testid="chart-latest"]');
        await page.waitForSelector('[data-testid="chart-latest"]', { state: 'detached' });

        await page.click('[data-testid="chart-clear"]');
        await page.waitForFunction(() => document.querySelector('[data-testid="chart-surface"]')?.dataset.empty === 'true');
        assert.equal(await page.getAttribute('[data-testid="chart-overview"]', 'aria-valuetext'), '等待数据');
        assert.deepEqual((await t.call('wave_summary')).channels, []);
        await t.call('serial_close');
      });
    },
  },
  {
    name: 'channel editing, a refused gain, CSV and PNG export',
    async run(t) {
      const { page, assert } = t;
      await withStreamingChart(t, async () => {
        await t.call('wave_pause', { paused: true });

        await page.click('[data-testid="chart-channels-toggle"]');
        await page.waitForFunction(() => document.querySelectorAll('[data-testid="chart-channel-row"]').length === 3);
        await page.click('[data-testid="chart-channel-row"]:nth-child(3) .pick');
        await page.waitForSelector('[data-testid="chart-channel-editor"]');

        // Gain 2 and offset 1 turn the raw -3 into -5.
        await page.fill('[data-testid="chart-gain"]', '2');
        await page.locator('[data-testid="chart-gain"]').blur();
        // The editor is drawn again for the new gain; then the offset.
        await page.waitForFunction(() => document.querySelectorAll('[data-testid="chart-channel-row"] .value')[2]?.textContent === '-6');
        await page.fill('[data-testid="chart-channel-editor"] input[type="number"] >> nth=1', '1');
        await page.locator('[data-testid="chart-channel-editor"] input[type="number"] >> nth=1').blur();
        await page.waitForFunction(() => document.querySelectorAll('[data-testid="chart-channel-row"] .value')[2]?.textContent === '-5');
        const ch = (await t.call('wave_summary')).channels[2];
        assert.equal(ch.gain, 2);
        assert.equal(ch.offset, 1);

        // An empty gain is refused by the core; the channel keeps its gain.
        await page.fill('[data-testid="chart-gain"]', '');
        await page.locator('[data-testid="chart-gain"]').blur();
        await page.waitForSelector('[data-testid="chart-error"]');
        assert.match(await page.textContent('[data-testid="chart-error"]'), /^通道参数无效/);
        assert.equal((await t.call('wave_summary')).channels[2].gain, 2);
        // The field shows the gain still in effect, not the refused entry.
        await page.waitForFunction(() => document.querySelector('[data-testid="chart-gain"]')?.value === '2');

        // The point count is shown whole, however many samples are held.
        const points = page.locator('[data-testid="chart-points"]');
        assert.match(await points.textContent(), /^\d+ \/ \d+$/);
        assert.ok(await points.evaluate((el) => el.scrollWidth <= el.clientWidth), 'point count not clipped');

        // Hiding a channel mutes its row.
        await page.click('[data-testid="chart-channel-row"]:nth-child(1) .switch');
        await page.waitForSelector('[data-testid="chart-channel-row"]:nth-child(1).muted');
        assert.equal((await t.call('wave_summary')).channels[0].visible, false);

        await page.click('[data-testid="chart-csv"]');
        const csv = await savedFile(t.serve.saveDir, /^wave_\d+\.csv$/);
        assert.ok(readFileSync(csv, 'utf8').length > 0, 'CSV written');

        // The PNG is drawn at the device pixel ratio.
        const cdp = await page.context().newCDPSession(page);
        await cdp.send('Emulation.setDeviceMetricsOverride', { width: 1400, height: 900, deviceScaleFactor: 2, mobile: false });
        await page.waitForFunction(() => window.devicePixelRatio === 2);
        const surface = await page.locator('[data-testid="chart-surface"]').evaluate((el) => [el.clientWidth, el.clientHeight]);
        await page.click('[data-testid="chart-png"]');
        const png = readFileSync(await savedFile(t.serve.saveDir, /^wave_\d+\.png$/));
        assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
        assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [surface[0] * 2, surface[1] * 2]);
        await t.call('serial_close');
      });
    },
  },
  {
    name: 'while streaming: Auto after Fit all shows the latest 500 samples; Ctrl+wheel after the overview strip zooms by notches',
    async run(t) {
      const { page, assert } = t;
      await withStreamingChart(t, async () => {
        await waitForSamples(t, 2500);

        for (let round = 0; round < 3; round++) {
          await page.click('[data-testid="chart-fit"]');
          await page.waitForFunction(() => document.querySelector('[data-testid="chart-fit"]')?.getAttribute('aria-pressed') === 'true');
          await page.waitForTimeout(150 + round * 40);
          await page.click('[data-testid="chart-auto"]');
          // Data keeps arriving; several refreshes later the span is still Auto's.
          await page.waitForTimeout(600);
          const [first, last] = await visibleWindow(page);
          assert.equal(last - first + 1, 500, `window ${first} to ${last} after Auto (round ${round})`);
          assert.equal(await page.getAttribute('[data-testid="chart-status"]', 'aria-label'), '● 实时');
        }

        // Use the strip with the keyboard, hold Ctrl, and turn a wheel notch
        // (line mode, three lines) over the plot: a notch zooms out by 1.25,
        // a pinch would barely move (exp(3 * 0.002)).
        await page.focus('[data-testid="chart-overview"]');
        await page.keyboard.press('ArrowRight');
        await page.click('[data-testid="chart-auto"]');
        await page.waitForTimeout(300);
        await page.focus('[data-testid="chart-overview"]');
        await page.keyboard.down('Control');
        const box = await page.locator('[data-testid="chart-surface"]').boundingBox();
        await page.evaluate(
          ([x, y]) => {
            const target = document.querySelector('[data-testid="chart-surface"]');
            target.dispatchEvent(new WheelEvent('wheel', { deltaY: 3, deltaMode: 1, ctrlKey: true, clientX: x, clientY: y, bubbles: true, cancelable: true }));
          },
          [box.x + box.width / 2, box.y + box.height / 3],
        );
        await page.keyboard.up('Control');
        await page.waitForTimeout(400);
        const [first, last] = await visibleWindow(page);
        assert.equal(last - first + 1, 625, `window ${first} to ${last} after one notch`);
        await t.call('serial_close');
      });
    },
  },
  {
    name: 'at 960 x 660 with the channel list open every toolbar button lies inside the toolbar, in both languages',
    async run(t) {
      const { page, assert } = t;
      await page.setViewportSize({ width: 960, height: 660 });
      await openChart(t);
      for (const lang of ['zh', 'en']) {
        if (lang === 'en') {
          await page.evaluate(() => localStorage.setItem('serialLang', 'en'));
          await page.reload();
          await page.click('[data-testid="tab-chart"]');
          await page.waitForFunction(() => document.documentElement.lang === 'en');
        }
        await page.click('[data-testid="chart-channels-toggle"]');
        await page.waitForSelector('[data-testid="chart-channels"]');
        // Both panel states: the connection panel shown and hidden.
        for (let k = 0; k < 2; k++) {
          const outside = await page.evaluate(() => {
            const bar = document.querySelector('[data-testid="chart-toolbar"]').getBoundingClientRect();
            const out = [];
            for (const el of document.querySelectorAll('[data-testid="chart-toolbar"] button, [data-testid="chart-toolbar"] select')) {
              const r = el.getBoundingClientRect();
              if (r.left < bar.left - 0.5 || r.right > bar.right + 0.5 || r.top < bar.top - 0.5 || r.bottom > bar.bottom + 0.5)
                out.push(el.textContent.trim() || el.dataset.testid);
              if (el.scrollWidth > el.clientWidth + 1) out.push(`${el.textContent.trim()} (clipped)`);
            }
            return out;
          });
          assert.deepEqual(outside, [], `${lang}, panel toggle ${k}`);
          await page.click('[data-testid="chart-port-toggle"]');
        }
      }
    },
  },
];
