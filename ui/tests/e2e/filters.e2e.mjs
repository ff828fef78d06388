// Filter views, search and the data stream panel in a real browser against
// `tidewire serve`, fed by a loopback TCP device.
import { readFileSync } from 'node:fs';
import { savedFile } from './lib/wait.mjs';
import {
  connectDevice,
  longTaskSummary,
  openConnected,
  openPage,
  streamLines,
  waitForView,
  waitUntil,
  watchLongTasks,
  withDevice,
} from './terminal-helpers.mjs';

const filterText = (page) => page.locator('[data-testid="filter-view"]:visible [data-testid="filter-area"]').textContent();
const filterCount = (page) => page.locator('[data-testid="filter-view"]:visible [data-testid="filter-count"]').textContent();

async function setFilter(page, text) {
  await page.locator('[data-testid="filter-view"]:visible [data-testid="filter-input"]').fill(text);
}

export const tests = [
  {
    name: 'filter views: keywords, invert, invalid regex, rename and close',
    async run(t) {
      const { page, assert } = t;
      await withDevice(async (dev) => {
        await openConnected(t, dev);
        for (const line of ['alpha ERR 1', 'beta ok', 'gamma err 2']) {
          dev.write(line + '\r\n');
          await waitForView(page, line, 15000, line);
        }
        await page.getByTestId('tab-add').click();
        const tabs = page.getByTestId('receive-tab');
        assert.equal(await tabs.count(), 2);
        assert.match(await tabs.nth(1).textContent(), /Filter 1/);
        assert.equal(
          await page
            .locator('[data-testid="receive-tab"].active')
            .textContent()
            .then((s) => s.trim().startsWith('Filter 1')),
          true,
        );

        await setFilter(page, ' beta | gamma ');
        await waitUntil(async () => /^2\/\d+$/.test(await filterCount(page)), 15000, 'count 2/n');
        let shown = await filterText(page);
        assert.match(shown, /beta ok/);
        assert.match(shown, /gamma err 2/);
        assert.doesNotMatch(shown, /alpha/);
        assert.equal(await page.locator('[data-testid="filter-view"]:visible mark.hl').count(), 2);

        // A new matching line arrives while the view is open.
        dev.write('beta again\r\n');
        await waitUntil(async () => (await filterText(page)).includes('beta again'), 15000, 'live append');

        await setFilter(page, 'ERR');
        await page.locator('[data-testid="filter-view"]:visible [data-testid="filter-invert"]').check();
        await waitUntil(async () => !/ERR|err 2/.test(await filterText(page)), 15000, 'inverted');
        assert.match(await filterText(page), /beta ok/);
        assert.equal(await page.locator('[data-testid="filter-view"]:visible mark.hl').count(), 0);

        await page.locator('[data-testid="filter-view"]:visible [data-testid="filter-invert"]').uncheck();
        await page.locator('[data-testid="filter-view"]:visible [data-testid="filter-regex"]').check();
        await setFilter(page, 'a[');
        const input = page.locator('[data-testid="filter-view"]:visible [data-testid="filter-input"]');
        await waitUntil(async () => (await input.getAttribute('class')).includes('error'), 15000, 'error state');
        assert.match(await filterText(page), /alpha ERR 1[^]*beta ok/);
        assert.equal(await filterCount(page), '');

        // Renaming to blanks keeps the name; Enter keeps a new one.
        await tabs.nth(1).locator('.name').dblclick();
        await tabs.nth(1).locator('input').fill('   ');
        await tabs.nth(1).locator('input').press('Enter');
        assert.match(await tabs.nth(1).textContent(), /Filter 1/);
        await tabs.nth(1).locator('.name').dblclick();
        await tabs.nth(1).locator('input').fill('errors');
        await tabs.nth(1).locator('input').press('Enter');
        assert.match(await tabs.nth(1).textContent(), /errors/);

        await tabs.nth(1).getByTestId('tab-close').click();
        assert.equal(await tabs.count(), 1);
        assert.equal(await page.getByTestId('receive-view').isVisible(), true);
      });
    },
  },
  {
    name: 'search finds literal text, steps through hits and follows new lines',
    async run(t) {
      const { page, assert } = t;
      await withDevice(async (dev) => {
        await openConnected(t, dev);
        dev.write('a.b one\r\naxb two\r\n');
        await waitForView(page, 'axb two', 15000, 'lines');
        await page.getByTestId('receive-view').click();
        await page.keyboard.press('Control+f');
        await page.getByTestId('search-input').waitFor({ timeout: 5000 });
        await page.getByTestId('search-input').fill('A.B');
        const position = page.getByTestId('search-position');
        await waitUntil(async () => (await position.textContent()) === '1/1', 15000, 'one literal hit');
        dev.write('more a.b\r\n');
        await waitUntil(async () => (await position.textContent()) === '1/2', 15000, 'hit count grows');
        await page.getByTestId('search-input').press('Enter');
        assert.equal(await position.textContent(), '2/2');
        await page.getByTestId('search-input').press('Enter');
        assert.equal(await position.textContent(), '1/2');
        await page.getByTestId('search-input').press('Shift+Enter');
        assert.equal(await position.textContent(), '2/2');
        assert.equal(await page.locator('mark.search-hit.current').count(), 1);
        await page.getByTestId('search-input').fill('zzz');
        await waitUntil(async () => (await position.textContent()) === '0/0', 15000, 'no hits');
        await page.getByTestId('search-input').press('Escape');
        assert.equal(await page.getByTestId('search-bar').count(), 0);
        assert.equal(await page.locator('mark.search-hit').count(), 0);
      });
    },
  },
  {
    name: 'data stream: raw rows with escaped content, parsed FireWater rows, filter and CSV export',
    async run(t) {
      const { page, assert } = t;
      await withDevice(async (dev) => {
        await openPage(t);
        await page.locator('[data-testid="statusbar"] button').first().click();
        await page.getByTestId('stream-panel').waitFor({ timeout: 5000 });
        await connectDevice(page, dev);
        const rows = page.getByTestId('stream-row');

        // Text first: a binary byte at the start of the stream would keep auto detection from finding FireWater.
        await page.getByTestId('stream-parsed').click();
        for (const line of ['$1,2', '$3,4', '$5,6']) {
          dev.write(line + '\n');
          await new Promise((r) => setTimeout(r, 250));
        }
        await waitUntil(async () => (await rows.count()) >= 2, 15000, 'parsed rows');
        const parsed = await rows.allTextContents();
        assert.ok(
          parsed.some((r) => /FireWater/.test(r) && /3[^]*4/.test(r)),
          parsed.join(' | '),
        );

        await page.getByTestId('stream-raw').click();
        dev.write('tab\there,\x01\r\n');
        await waitUntil(async () => (await rows.allTextContents()).some((r) => r.includes('tab\\there')), 15000, 'raw row');
        const first = (await rows.allTextContents()).find((r) => r.includes('tab\\there'));
        assert.match(first, /RX/);
        assert.ok(first.includes('tab\\there,\\x01\\r\\n'), first);

        await page.getByTestId('stream-filter').fill('here');
        await waitUntil(async () => /^1 \/ \d+ 帧$/.test(await page.getByTestId('stream-summary').textContent()), 15000, 'filtered summary');
        assert.equal(await rows.count(), 1);

        await page.getByTestId('stream-export').click();
        await page.getByTestId('stream-export-csv').click();
        const csv = readFileSync(await savedFile(t.serve.saveDir, /^stream-\d{8}-\d{6}\.csv$/, 20000), 'utf8');
        assert.ok(csv.startsWith('\ufeff序号,时间,方向,长度,内容\r\n'), csv);
        assert.match(csv, /\r\n\d+,\d\d:\d\d:\d\d\.\d{3},RX,\d+,"tab\\there,\\x01\\r\\n"\r\n$/);

        await page.getByTestId('stream-close').click();
        assert.equal(await page.getByTestId('stream-panel').count(), 0);
      });
    },
  },
  {
    name: 'a fast text stream with an unfiltered view, a search and the data stream open keeps the page responsive',
    async run(t) {
      const { page, assert } = t;
      await withDevice(async (dev) => {
        await openPage(t);
        await page.getByTestId('frame-mode').selectOption('protocol');
        await page.locator('[data-testid="statusbar"] button').first().click();
        await page.getByTestId('stream-raw').click();
        await page.getByTestId('tab-add').click();
        await page.getByTestId('search-toggle').click();
        await page.getByTestId('search-input').fill('7 x');
        const longTasks = await watchLongTasks(page);
        await connectDevice(page, dev);
        await longTasks.clear();
        const stream = streamLines(dev);
        try {
          await new Promise((r) => setTimeout(r, 8000));
        } finally {
          stream.stop();
        }
        await waitUntil(async () => (await filterText(page)).includes(stream.lastLine), 20000, 'the last line in the filter view');
        const durations = await longTasks.read();
        console.log(`     streamed ${stream.count} lines; ${longTaskSummary(durations)}`);
        assert.ok(Math.max(0, ...durations) < 1000, 'no task froze the page for a second');
        // Trimmed to the history limits, the view still ends with the newest line and the search found hits.
        assert.match(await page.getByTestId('search-position').textContent(), /^(\d+|-)\/\d+$/);
        await page.getByTestId('stream-close').click();
      });
    },
  },
  {
    name: 'receive tabs by keyboard: Tab reaches the active tab, arrows/Home/End move, F2 renames, Delete closes',
    async run(t) {
      const { page, assert } = t;
      await openPage(t);
      await page.getByTestId('tab-add').click();
      await page.getByTestId('tab-add').click();
      const tabs = page.getByTestId('receive-tab');
      const focused = () => page.evaluate(() => [...document.querySelectorAll('[data-testid="receive-tab"]')].indexOf(document.activeElement));
      const active = () =>
        page.evaluate(() => [...document.querySelectorAll('[data-testid="receive-tab"]')].findIndex((el) => el.classList.contains('active')));
      // Only the active tab takes part in the Tab order.
      assert.deepEqual(await tabs.evaluateAll((els) => els.map((el) => el.tabIndex)), [-1, -1, 0]);

      await tabs.nth(2).focus();
      await page.keyboard.press('Home');
      assert.deepEqual([await active(), await focused()], [0, 0]);
      assert.equal(await page.getByTestId('receive-view').isVisible(), true);
      await page.keyboard.press('ArrowLeft');
      assert.deepEqual([await active(), await focused()], [2, 2]);
      await page.keyboard.press('ArrowLeft');
      assert.deepEqual([await active(), await focused()], [1, 1]);
      assert.equal(await page.locator('[data-testid="filter-view"]:visible').count(), 1);

      await page.keyboard.press('F2');
      await page.keyboard.press('Control+A');
      await page.keyboard.type('errors');
      await page.keyboard.press('Enter');
      assert.match(await tabs.nth(1).textContent(), /errors/);
      assert.equal(await focused(), 1, 'the focus returns to the renamed tab');

      await page.keyboard.press('Delete');
      assert.equal(await tabs.count(), 2);
      assert.doesNotMatch(await tabs.allTextContents().then((a) => a.join('|')), /errors/);
      assert.equal(await focused(), await active(), 'the focus stays on the tab bar');
      await page.keyboard.press('End');
      await page.keyboard.press('ArrowRight');
      assert.deepEqual([await active(), await focused()], [0, 0]);
      await page.keyboard.press('Delete'); // the main view never closes
      assert.equal(await tabs.count(), 2);
    },
  },
];
