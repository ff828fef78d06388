// The chart's measuring tools against the real program and the simulator:
// the on-screen legend, the two measurement cursors (on screen and in the
// PNG export) and the trigger holding a square wave still.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { canvasPixels, openChart, openCoreConnection } from './chart-helpers.mjs';
import { listeningPort } from './lib/programs.mjs';

const CURSOR_A = '#e5a50a';

/** The chart tab, connected to a simulator streaming the given shapes (500 frames/s, 5 Hz). */
async function chartWithSim(t, shapes) {
  const sim = t.startSim([
    '--tcp-server',
    '127.0.0.1:0',
    '--format',
    'firewater',
    '--rate',
    '500',
    '--frequency',
    '5',
    '-c',
    String(shapes.length),
    '-s',
    shapes.join(','),
  ]);
  const port = listeningPort(await sim.waitForLine(/listening on/, 10000));
  await openChart(t);
  await openCoreConnection(t, port);
  await t.page.waitForFunction(
    (n) =>
      document.querySelectorAll('[data-testid="chart-legend-entry"]').length === n &&
      Number(document.querySelector('[data-testid="chart-surface"]')?.dataset.windowStart) > 0,
    shapes.length,
    { timeout: 20000 },
  );
}

async function until(page, check, what, ms = 10000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`timed out: ${what}`);
    await page.waitForTimeout(50);
  }
}

/** Pixels of a colour in a PNG file, counted by the browser. */
function pngPixels(page, file, hex) {
  const url = `data:image/png;base64,${readFileSync(file).toString('base64')}`;
  return page.evaluate(
    async ([url, hex]) => {
      const img = new Image();
      img.src = url;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      const data = ctx.getImageData(0, 0, c.width, c.height).data;
      const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
      let n = 0;
      for (let i = 0; i < data.length; i += 4) if (Math.abs(data[i] - r) < 16 && Math.abs(data[i + 1] - g) < 16 && Math.abs(data[i + 2] - b) < 16) n++;
      return n;
    },
    [url, hex],
  );
}

export const tests = [
  {
    name: 'legend: names and colours away from the newest data; a click hides and shows the channel',
    async run(t) {
      const { page, assert } = t;
      await chartWithSim(t, ['sine', 'square']);
      const names = await page.locator('[data-testid="chart-legend-entry"]').allTextContents();
      assert.deepEqual(
        names.map((n) => n.trim()),
        ['CH1', 'CH2'],
      );
      const legend = await page.locator('[data-testid="chart-legend"]').boundingBox();
      const surface = await page.locator('[data-testid="chart-canvas"]').boundingBox();
      assert.ok(legend.x + legend.width < surface.x + surface.width / 2, 'legend in the left half, the newest data is on the right');

      await page.click('[data-testid="chart-channels-toggle"]');
      const entry = page.locator('[data-testid="chart-legend-entry"]').nth(1);
      await entry.click();
      await until(page, async () => (await t.call('wave_summary')).channels[1].visible === false, 'CH2 hidden in the core');
      await until(page, async () => (await entry.getAttribute('aria-pressed')) === 'false', 'legend entry marked hidden');
      assert.equal(await page.locator('[data-testid="chart-channel-row"] input[type="checkbox"]').nth(1).isChecked(), false);
      // The channel list's switch and the legend are one state.
      await page.locator('[data-testid="chart-channel-row"] .switch').nth(1).click();
      await until(page, async () => (await entry.getAttribute('aria-pressed')) === 'true', 'legend follows the channel list');
      assert.equal((await t.call('wave_summary')).channels[1].visible, true);

      // By keyboard: the entry toggles with Enter; the arrows on it leave the measurement cursors alone.
      await page.click('[data-testid="chart-cursors"]');
      const cursorLines = () => page.evaluate(() => document.querySelector('[data-testid="chart-measure"]')?.textContent ?? '');
      const before = await until(page, async () => ((await cursorLines()).includes('ΔN') ? cursorLines() : null), 'cursor readings');
      await entry.focus();
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('Enter');
      await until(page, async () => (await t.call('wave_summary')).channels[1].visible === false, 'CH2 hidden by Enter');
      assert.equal(/ΔN -?\d+/.exec(await cursorLines())?.[0], /ΔN -?\d+/.exec(before)?.[0], 'the cursors did not move');
    },
  },
  {
    name: 'measurement cursors: placed, dragged and moved by keys; readings on screen and in the PNG',
    async run(t) {
      const { page, assert } = t;
      await chartWithSim(t, ['saw']);
      await page.click('[data-testid="chart-pause"]');
      await until(page, async () => (await t.call('wave_summary')).paused, 'paused');
      await page.click('[data-testid="chart-cursors"]');
      assert.equal(await page.getAttribute('[data-testid="chart-cursors"]', 'aria-pressed'), 'true');
      const reading = async () => (await page.locator('[data-testid="chart-measure-line"]').allTextContents()).map((s) => s.trim());
      // Shown at a third and two thirds of the window: 500 / 3 samples apart at 500 frames/s.
      const first = await until(page, async () => ((await reading())[0]?.startsWith('ΔN') ? await reading() : null), 'readings');
      const dn = () => reading().then((r) => Number(/ΔN (-?\d+)/.exec(r[0])?.[1]));
      assert.equal(await dn(), 166);
      assert.match(first[0], /Δt \d/);
      assert.match(first[1], /^1\/Δt \d+(\.\d+)? Hz$/);
      assert.match(first[2], /^ΔCH1 /);

      // Drag cursor A's line 100 px to the right.
      const plot = await page.locator('[data-testid="chart-canvas"]').boundingBox();
      const left = plot.x + 48;
      const width = plot.width - 54;
      const ax = left + width / 3;
      const y = plot.y + 100;
      await page.mouse.move(ax, y);
      await page.mouse.down();
      await page.mouse.move(ax + 50, y, { steps: 3 });
      await page.mouse.move(ax + 100, y, { steps: 3 });
      await page.mouse.up();
      const afterDrag = await until(page, async () => ((await dn()) < 120 ? dn() : null), 'A dragged towards B');
      const span = Number(await page.getAttribute('[data-testid="chart-surface"]', 'data-window-span'));
      assert.ok(Math.abs(afterDrag - (166 - (100 / width) * (span - 1))) <= 2, `ΔN after the drag: ${afterDrag}`);

      // Keys on the focused surface: 2 chooses B, each arrow moves it by one sample.
      await page.focus('[data-testid="chart-surface"]');
      await page.keyboard.press('2');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('ArrowRight');
      await until(page, async () => (await dn()) === afterDrag + 2, 'B moved two samples');

      // A click elsewhere moves the nearest cursor there; the window does not move.
      const start = await page.getAttribute('[data-testid="chart-surface"]', 'data-window-start');
      await page.mouse.click(left + width * 0.9, y);
      await until(page, async () => (await dn()) > afterDrag + 50, 'B placed by a click');
      assert.equal(await page.getAttribute('[data-testid="chart-surface"]', 'data-window-start'), start);

      const onScreen = await canvasPixels(page, CURSOR_A, 16);
      assert.ok(onScreen > 100, `cursor A drawn on screen (${onScreen} px)`);

      await page.click('[data-testid="chart-png"]');
      const file = await until(page, async () => readdirSync(t.serve.saveDir).find((f) => /^wave_\d+\.png$/.test(f)), 'PNG saved');
      const inPng = await pngPixels(page, join(t.serve.saveDir, file), CURSOR_A);
      assert.ok(inPng > 100, `cursor A in the PNG (${inPng} px)`);

      await page.click('[data-testid="chart-cursors"]');
      await page.waitForSelector('[data-testid="chart-measure"]', { state: 'detached' });
    },
  },
  {
    name: 'trigger: a square wave stands still, its rising edge held in the middle of the window',
    async run(t) {
      const { page, assert } = t;
      await chartWithSim(t, ['square']);
      await page.selectOption('[data-testid="chart-trigger-edge"]', 'rising');
      await page.fill('[data-testid="chart-trigger-level"]', '0');
      await page.press('[data-testid="chart-trigger-level"]', 'Enter');
      await until(page, async () => (await page.textContent('[data-testid="chart-trigger-status"]')).trim() === '已触发', 'triggered');

      const seen = [];
      for (let i = 0; i < 8; i++) {
        const [trigger, start, span] = await page.evaluate(() => {
          const d = document.querySelector('[data-testid="chart-surface"]').dataset;
          return [Number(d.triggerSample), Number(d.windowStart), Number(d.windowSpan)];
        });
        seen.push({ trigger, start, span });
        await page.waitForTimeout(150);
      }
      for (const s of seen) assert.equal(s.trigger - s.start, Math.round((s.span - 1) / 2), `trigger point in the middle: ${JSON.stringify(s)}`);
      const triggers = [...new Set(seen.map((s) => s.trigger))];
      assert.ok(triggers.length >= 2, `new periods keep arriving: ${triggers}`);
      // One period is 100 samples at 500 frames/s and 5 Hz: every trigger point lies whole periods apart.
      for (const x of triggers) assert.equal((x - triggers[0]) % 100, 0, `trigger points ${triggers}`);

      // Each trigger point is a rising crossing of the level in the core's samples.
      const x = triggers.at(-1);
      const before = (await t.call('wave_cursor', { sample: x - 1 }))[0];
      const at = (await t.call('wave_cursor', { sample: x }))[0];
      assert.ok(before < 0 && at >= 0, `crossing at ${x}: ${before} -> ${at}`);

      // Single: stops on one trigger point until re-armed.
      await page.selectOption('[data-testid="chart-trigger-sweep"]', 'single');
      await page.waitForSelector('[data-testid="chart-trigger-rearm"]');
      const held = await page.getAttribute('[data-testid="chart-surface"]', 'data-window-start');
      await page.waitForTimeout(500);
      assert.equal(await page.getAttribute('[data-testid="chart-surface"]', 'data-window-start'), held);
      await page.click('[data-testid="chart-trigger-rearm"]');
      await until(page, async () => (await page.getAttribute('[data-testid="chart-surface"]', 'data-window-start')) !== held, 'a new sweep');
    },
  },
  {
    name: 'the X axis and the trigger settings survive a reload; the sweep list has its own name',
    async run(t) {
      const { page, assert } = t;
      await openChart(t);
      await page.click('[data-testid="chart-axis-time"]');
      await page.selectOption('[data-testid="chart-trigger-edge"]', 'falling');
      await page.fill('[data-testid="chart-trigger-level"]', '0.25');
      await page.press('[data-testid="chart-trigger-level"]', 'Enter');
      await page.selectOption('[data-testid="chart-trigger-sweep"]', 'single');
      assert.equal(await page.getAttribute('[data-testid="chart-trigger-sweep"]', 'aria-label'), '触发方式');

      await page.reload();
      await page.click('[data-testid="tab-chart"]');
      await page.waitForSelector('[data-testid="chart-trigger-sweep"]');
      assert.equal(await page.getAttribute('[data-testid="chart-axis-time"]', 'aria-pressed'), 'true');
      assert.equal(await page.getAttribute('[data-testid="chart-axis-samples"]', 'aria-pressed'), 'false');
      assert.equal(await page.inputValue('[data-testid="chart-trigger-edge"]'), 'falling');
      assert.equal(await page.inputValue('[data-testid="chart-trigger-level"]'), '0.25');
      assert.equal(await page.inputValue('[data-testid="chart-trigger-sweep"]'), 'single');
      assert.equal((await page.textContent('[data-testid="chart-trigger-status"]')).trim(), '等待触发');

      // Back to the defaults, and those are kept too.
      await page.click('[data-testid="chart-axis-samples"]');
      await page.selectOption('[data-testid="chart-trigger-edge"]', 'off');
      await page.reload();
      await page.click('[data-testid="tab-chart"]');
      await page.waitForSelector('[data-testid="chart-trigger-edge"]');
      assert.equal(await page.getAttribute('[data-testid="chart-axis-samples"]', 'aria-pressed'), 'true');
      assert.equal(await page.inputValue('[data-testid="chart-trigger-edge"]'), 'off');
      assert.equal(await page.locator('[data-testid="chart-trigger-sweep"]').count(), 0);
    },
  },
];
