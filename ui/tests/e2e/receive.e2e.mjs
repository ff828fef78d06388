// The receive path in a real browser against `tidewire serve`: a TCP-C
// connection to a loopback device, framing, display modes and encodings.
import { readFileSync } from 'node:fs';
import { savedFile } from './lib/wait.mjs';
import {
  connectDevice,
  longTaskSummary,
  openConnected,
  openPage,
  openTcpClient,
  startDevice,
  streamLines,
  viewText,
  waitForView,
  waitUntil,
  watchLongTasks,
  withDevice,
} from './terminal-helpers.mjs';

export const tests = [
  {
    name: 'lines from a TCP device appear, as text, hex and with timestamps; closing writes the closed line',
    async run(t) {
      await withDevice(async (dev) => {
        await openConnected(t, dev);
        t.assert.match(await viewText(t.page), /\[系统\] 串口已打开: TCP-C:127\.0\.0\.1:\d+/);
        dev.write('hello\r\n');
        await waitForView(t.page, 'hello');

        await t.page.getByTestId('hex-display').check();
        dev.write('AB\r\n');
        await waitForView(t.page, '41 42 0D 0A', 15000, 'hex record');

        await t.page.getByTestId('hex-display').uncheck();
        await t.page.getByTestId('show-timestamp').check();
        dev.write('stamped\r\n');
        await waitForView(t.page, /\[\d\d:\d\d:\d\d\.\d{3}\] stamped/, 15000, 'timestamp');

        await t.page.getByTestId('open-button').click();
        await waitForView(t.page, '[系统] 串口已关闭', 15000, 'closed line');
        t.assert.match(await t.page.getByTestId('open-button').textContent(), /打开/);
      });
    },
  },
  {
    name: 'switching to GBK re-decodes text that arrived as UTF-8',
    async run(t) {
      await withDevice(async (dev) => {
        await openConnected(t, dev);
        dev.write(Buffer.from([0xc4, 0xe3, 0xba, 0xc3, 0x0d, 0x0a])); // 你好 in GBK
        await waitForView(t.page, '\ufffd', 15000, 'replacement characters');
        await t.page.getByTestId('encoding-button').click();
        await t.page.locator('[data-testid="encoding-menu"] [data-encoding="gbk"]').click();
        await waitForView(t.page, '你好', 15000, 'GBK text');
        t.assert.equal(await t.page.getByTestId('encoding-button').textContent(), 'GBK');
      });
    },
  },
  {
    name: 'a custom fixed-length rule cuts frames; Tail mode detects CRLF',
    async run(t) {
      await withDevice(async (dev) => {
        await openPage(t);
        await t.page.getByTestId('frame-mode').selectOption('custom');
        await t.page.getByTestId('frame-kind').selectOption('fixed');
        await t.page.getByTestId('frame-length').fill('4');
        await t.page.getByTestId('frame-length').dispatchEvent('change');
        await connectDevice(t.page, dev);
        dev.write('AAAABBBBCC');
        await waitForView(t.page, /AAAA\nBBBB\n/, 15000, 'fixed frames');

        await t.page.getByTestId('frame-mode').selectOption('protocol');
        // The new framing request travels on its own: bytes that beat it are cut by
        // the old rule, so the device repeats its lines until the tail is seen.
        let writes = 0;
        await waitUntil(
          async () => {
            if (writes++ % 5 === 0) dev.write('one\r\ntwo\r\n');
            return (await viewText(t.page)).includes('[系统] 识别到帧尾: CRLF \\r\\n');
          },
          15000,
          'tail line',
        );
        await waitForView(t.page, /one\r?\n[^]*two/, 15000, 'tail frames');
      });
    },
  },
  {
    name: 'a failed open shows the open-failed toast and stays closed',
    async run(t) {
      const dev = await startDevice();
      const port = dev.port;
      await dev.close(); // nothing listens there any more
      await openPage(t);
      await openTcpClient(t.page, port, { expectOpen: false });
      await t.page
        .getByText(/打开失败/)
        .first()
        .waitFor({ timeout: 15000 });
      t.assert.match(await t.page.getByTestId('open-button').textContent(), /打开/);
    },
  },
  {
    name: 'the page stays responsive while a device streams text fast, and the saved file holds the newest records',
    async run(t) {
      await withDevice(async (dev) => {
        await openPage(t);
        // Tail mode: every line is a record, so the history limit comes into play.
        await t.page.getByTestId('frame-mode').selectOption('protocol');
        const longTasks = await watchLongTasks(t.page);
        await connectDevice(t.page, dev);
        // Count only what happens while the device streams.
        await longTasks.clear();
        const stream = streamLines(dev);
        let worstRoundTrip = 0;
        try {
          const end = Date.now() + 10000;
          while (Date.now() < end) {
            const start = Date.now();
            await t.page.evaluate(() => 1, undefined, { timeout: 10000 });
            worstRoundTrip = Math.max(worstRoundTrip, Date.now() - start);
            await new Promise((r) => setTimeout(r, 200));
          }
        } finally {
          stream.stop();
        }
        const lastText = stream.lastLine;
        await waitForView(t.page, lastText, 20000, 'the last line');
        // The view holds at most its display limit (200000 characters by default) in a bounded number of elements.
        const view = await t.page.getByTestId('receive-view').evaluate((el) => ({
          chars: el.textContent.length,
          elements: el.querySelectorAll('*').length,
          largestBlock: Math.max(0, ...[...el.querySelectorAll('.block')].map((b) => b.textContent.length)),
        }));
        t.assert.ok(view.chars <= 200000, `the view holds ${view.chars} characters`);
        t.assert.ok(view.elements < 1000, `the view holds ${view.elements} elements`);
        // Pieces of the open frame end mid-line, yet the text is kept in blocks of a few thousand characters (an update lays out the last one only).
        t.assert.ok(view.largestBlock < 32768, `the largest block holds ${view.largestBlock} characters`);
        const durations = await longTasks.read();
        console.log(`     streamed ${stream.count} lines; worst page round trip ${worstRoundTrip} ms; ${longTaskSummary(durations)}`);
        // A generous bound: the page must never freeze, whatever the machine's load.
        t.assert.ok(Math.max(0, ...durations) < 1000, 'no task froze the page for a second');
        await t.page.getByTestId('save-data').click();
        const text = readFileSync(await savedFile(t.serve.saveDir, /^serial-\d{8}-\d{6}\.txt$/, 20000), 'utf8');
        t.assert.ok(text.includes(lastText), 'the saved file holds the newest line');
        t.assert.ok(!text.includes('line 00000000 '), 'the oldest records went beyond the history limit');
      });
    },
  },
];
