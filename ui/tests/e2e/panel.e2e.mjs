// The connection panel, toasts, status bar and send area as a user sees them
// at the smallest supported window (960 × 660): every preset reachable, fields
// lined up, menus in the theme's colours, errors worded for the link, toasts
// clear of controls, and the status bar explaining a frame counter that stands.
import { openConnected, openPage, selectEntry, useLanguage, waitUntil, withDevice } from './terminal-helpers.mjs';

const SMALL = { width: 960, height: 660 };

const box = (page, id) => page.getByTestId(id).boundingBox();
const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

/** Relative luminance of a computed "rgb(r, g, b)" colour, 0 (black) .. 1 (white). */
function luminance(rgb) {
  const [r, g, b] = rgb
    .match(/\d+(\.\d+)?/g)
    .slice(0, 3)
    .map(Number);
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
}

/** Error toasts on screen (the toast stack keeps fading ones for 300 ms). */
const errorToasts = (page) => page.locator('[data-testid="toast"].error .text').allTextContents();

export const tests = [
  {
    name: 'panel layout at 960 x 660: fields aligned in both languages, UDP described in full, ten presets, no window buttons, light menus',
    async run(t) {
      const { page, assert } = t;
      await page.setViewportSize(SMALL);
      await page.addInitScript(() => {
        const key = 'serial.preferences.v2';
        const prefs = JSON.parse(localStorage.getItem(key) ?? '{}');
        prefs.theme = 'light';
        localStorage.setItem(key, JSON.stringify(prefs));
      });
      await openPage(t);

      // A browser tab has its own window buttons; the page shows none that would do nothing.
      assert.equal(await page.locator('.win-btn').count(), 0);

      for (const lang of ['zh', 'en']) {
        await useLanguage(page, lang);
        // The first entry: a serial port where the machine has one, so the line fields show.
        await page.getByTestId('port-combo').click();
        await page.locator('[data-testid="port-menu"] [role="option"]').first().click();
        const combo = await box(page, 'port-combo');
        if (await page.getByTestId('flow-control').count()) {
          for (const id of ['data-bits', 'flow-control']) {
            const field = await box(page, id);
            assert.ok(Math.abs(field.x - combo.x) <= 1, `${lang}: ${id} starts at ${field.x}, the port field at ${combo.x}`);
            assert.ok(Math.abs(field.x + field.width - (combo.x + combo.width)) <= 1, `${lang}: ${id} ends with the port field`);
          }
        }
        const checksum = await box(page, 'checksum-type');
        const newline = await box(page, 'newline-type');
        assert.ok(Math.abs(checksum.x - newline.x) <= 1 && Math.abs(checksum.width - newline.width) <= 1, `${lang}: send selects line up`);

        await selectEntry(page, 'UDP');
        const desc = page.getByTestId('port-desc');
        assert.equal(await desc.textContent(), 'User Datagram Protocol');
        assert.ok(await desc.evaluate((el) => el.scrollWidth <= el.clientWidth + 1), `${lang}: the description is clipped`);
        const ip = await box(page, 'net-ip');
        const udpCombo = await box(page, 'port-combo');
        assert.ok(Math.abs(ip.x - udpCombo.x) <= 1, `${lang}: the port field and the IP field start together`);
        // The field looks like a field: the theme's input fill, not a transparent grey box, and an arrow.
        const fill = await page.getByTestId('port-combo').evaluate((el) => getComputedStyle(el).backgroundColor);
        const inputFill = await page.getByTestId('net-ip').evaluate((el) => getComputedStyle(el).backgroundColor);
        assert.equal(fill, inputFill);
        assert.ok(await page.getByTestId('port-drop').isVisible());
      }

      // Menus follow the light theme.
      await page.getByTestId('port-combo').click();
      const menuBg = await page.getByTestId('port-menu').evaluate((el) => getComputedStyle(el).backgroundColor);
      assert.ok(luminance(menuBg) > 0.8, `port menu background ${menuBg}`);
      await page.keyboard.press('Escape');
      await page.getByTestId('encoding-button').click();
      const encBg = await page.getByTestId('encoding-menu').evaluate((el) => getComputedStyle(el).backgroundColor);
      assert.ok(luminance(encBg) > 0.8, `encoding menu background ${encBg}`);
      await page.getByTestId('encoding-button').click();

      // All ten presets without dragging.
      await page.getByTestId('preset-button').click();
      const grid = page.getByTestId('preset-grid');
      assert.ok(await grid.evaluate((el) => el.scrollHeight <= el.clientHeight + 1), 'the preset grid scrolls');
      for (let i = 1; i <= 10; i++) {
        const b = await box(page, `preset-send-${i}`);
        assert.ok(b && b.y >= 0 && b.y + b.height <= SMALL.height, `preset ${i} is on screen`);
      }
    },
  },
  {
    name: 'signal row and preset button: lamps and line buttons one height, Poll apart from its label, the preset button styled',
    async run(t) {
      const { page, assert } = t;
      await page.setViewportSize(SMALL);
      await openPage(t);
      const first = page.locator('[data-testid="port-menu"] [role="option"]').first();
      await page.getByTestId('port-combo').click();
      await first.click();
      if ((await page.getByTestId('dtr').count()) === 0) return assert.fail('no serial entry to show the signal row');
      const ri = await box(page, 'lamp-ri');
      for (const id of ['dtr', 'rts']) assert.equal((await box(page, id)).height, ri.height, `${id} height`);
      const gap = await page.getByTestId('poll').evaluate((el) => el.nextElementSibling.getBoundingClientRect().left - el.getBoundingClientRect().right);
      assert.ok(gap >= 4, `Poll sits ${gap}px from its box`);
      const style = await page.getByTestId('preset-button').evaluate((el) => {
        const s = getComputedStyle(el);
        return { radius: parseFloat(s.borderTopLeftRadius), height: el.getBoundingClientRect().height };
      });
      assert.ok(style.radius > 0 && style.height >= 24, JSON.stringify(style));
    },
  },
  {
    name: 'a TCP link error names TCP once, its toast covers no control, and choosing BLE pops no error toast',
    async run(t) {
      const { page, assert } = t;
      await page.setViewportSize(SMALL);
      await withDevice(async (dev) => {
        await openConnected(t, dev);
        for (const s of dev.sockets) s.resetAndDestroy();
        await waitUntil(async () => (await errorToasts(page)).length > 0, 15000, 'the error toast');
        const [text] = await errorToasts(page);
        assert.match(text, /^TCP 错误: /);
        assert.ok(!text.includes('串口'), text);
        const toast = await page.locator('[data-testid="toast"]').first().boundingBox();
        for (const id of ['search-toggle', 'tab-add', 'send-button', 'preset-button', 'send-input', 'open-button']) {
          const control = await box(page, id);
          assert.ok(!overlaps(toast, control), `the toast covers ${id}`);
        }
        // The core reconnects to the device that still listens; close it.
        await page.getByTestId('open-button').filter({ hasText: '关闭' }).click();
        await page.getByTestId('open-button').filter({ hasText: '打开' }).waitFor({ timeout: 15000 });
        await waitUntil(async () => (await errorToasts(page)).length === 0, 10000, 'the toast to go');

        await selectEntry(page, 'BLE');
        // The scan that selecting BLE starts reports beside the field (no adapter is common), not as a toast.
        await page.waitForTimeout(5000);
        assert.deepEqual(await errorToasts(page), []);
        if (await page.getByTestId('ble-note').count()) {
          const note = await page.getByTestId('ble-note').textContent();
          assert.match(note, /^蓝牙搜索失败: /);
          assert.ok(!/失败: .*失败/.test(note), `one prefix: ${note}`);
          await page.getByTestId('ble-scan').click();
          await waitUntil(async () => (await errorToasts(page)).length > 0, 10000, 'the scan button reports its failure');
          const [scanText] = await errorToasts(page);
          assert.ok(scanText.startsWith('蓝牙搜索失败: ') && !/失败: .*失败/.test(scanText), scanText);
        }
      });
    },
  },
  {
    name: 'Ctrl+F after a click in the data stream table opens the table filter',
    async run(t) {
      const { page, assert } = t;
      await openPage(t);
      await page.locator('[data-testid="statusbar"] button').first().click();
      await page.getByTestId('stream-body').click();
      await page.keyboard.press('Control+f');
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-testid')), 'stream-filter');
      assert.equal(await page.getByTestId('search-input').count(), 0, 'the receive search stays closed');
    },
  },
  {
    name: 'timeout framing and a stream without pauses: the status bar says frames wait for a gap until one comes',
    async run(t) {
      const { page, assert } = t;
      await page.setViewportSize(SMALL);
      await withDevice(async (dev) => {
        await openConnected(t, dev);
        const timer = setInterval(() => dev.write('0123456789'.repeat(10)), 20);
        try {
          await page.getByTestId('frame-wait').waitFor({ timeout: 15000 });
          assert.match(await page.getByTestId('frame-wait').textContent(), /等待 100 ms 间隔断帧/);
          assert.match(await page.getByTestId('count-rx').textContent(), /\/ 0 帧/);
          // The hint fits: the encoding button at the end of the bar stays on screen at 960 px.
          const enc = await box(page, 'encoding-button');
          assert.ok(enc.x + enc.width <= SMALL.width, `the encoding button ends at ${enc.x + enc.width}`);
        } finally {
          clearInterval(timer);
        }
        await page.getByTestId('frame-wait').waitFor({ state: 'detached', timeout: 15000 });
        assert.match(await page.getByTestId('count-rx').textContent(), /\/ [1-9]\d* 帧/);
      });
    },
  },
];
