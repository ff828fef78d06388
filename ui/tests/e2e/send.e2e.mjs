// Sending in a real browser: exact bytes at an echoing loopback device,
// presets, auto-send counts and the refusal while disconnected.
import { openConnected, openPage, viewText, waitForView, waitUntil, withDevice } from './terminal-helpers.mjs';

const hex = (bytes) => Buffer.from(bytes).toString('hex');

export const tests = [
  {
    name: 'text and hex with a checksum and CR LF reach the device byte for byte',
    async run(t) {
      await withDevice({ echo: true }, async (dev) => {
        await openConnected(t, dev);
        await t.page.getByTestId('add-checksum').check();
        await t.page.getByTestId('append-newline').check();
        await t.page.getByTestId('send-input').fill('  hello  ');
        await t.page.getByTestId('send-button').click();
        await waitUntil(() => dev.received.length >= 8, 15000, 'text bytes');
        const sum = [...Buffer.from('hello')].reduce((a, b) => (a + b) & 0xff, 0);
        t.assert.equal(hex(dev.received), hex([...Buffer.from('hello'), sum, 0x0d, 0x0a]));
        await waitForView(t.page, '[发送] hello', 15000, 'TX line');

        dev.received.length = 0;
        await t.page.getByTestId('checksum-type').selectOption('crc8');
        await t.page.getByTestId('send-input').fill('');
        await t.page.getByTestId('hex-send').check();
        await t.page.getByTestId('send-input').fill('31 32 33 34 35 36 37 38 39');
        await t.page.getByTestId('send-input').press('Control+Enter');
        await waitUntil(() => dev.received.length >= 12, 15000, 'hex bytes');
        t.assert.equal(hex(dev.received), '313233343536373839f40d0a');
        await waitForView(t.page, '[发送] 31 32 33 34 35 36 37 38 39 F4 0D 0A', 15000, 'hex TX line');
      });
    },
  },
  {
    name: 'a preset sends its own data and writes its numbered line',
    async run(t) {
      await withDevice(async (dev) => {
        await openConnected(t, dev);
        await t.page.getByTestId('echo-tx').uncheck();
        await t.page.getByTestId('preset-button').click();
        await t.page.getByTestId('preset-data-3').fill('AA 55');
        await t.page.getByTestId('preset-hex-3').check();
        await t.page.getByTestId('preset-send-3').click();
        await waitUntil(() => dev.received.length >= 2, 15000, 'preset bytes');
        t.assert.equal(hex(dev.received), 'aa55');
        await waitForView(t.page, '[发送3] AA 55', 15000, 'preset line');
        const stored = await t.page.evaluate(() => JSON.parse(localStorage.getItem('serialPresets')));
        t.assert.equal(stored.length, 10);
        t.assert.deepEqual(stored[2], { name: '', data: 'AA 55', hex: true });
      });
    },
  },
  {
    name: 'auto-send at 10 ms: the TX counter matches the bytes the device received after stopping',
    async run(t) {
      await withDevice(async (dev) => {
        await openConnected(t, dev);
        await t.page.getByTestId('send-input').fill('ping');
        await t.page.getByTestId('auto-interval').fill('10');
        await t.page.getByTestId('auto-interval').dispatchEvent('change');
        await t.page.getByTestId('auto-send').check();
        await t.page.getByTestId('send-button').filter({ hasText: /停止/ }).waitFor({ timeout: 15000 });
        await new Promise((r) => setTimeout(r, 2000));
        await t.page.getByTestId('send-button').click();
        await t.page.getByTestId('send-button').filter({ hasText: /发送/ }).waitFor({ timeout: 15000 });
        t.assert.equal(await t.page.getByTestId('auto-send').isChecked(), true, 'Send while auto-sending keeps the box ticked');
        // Counts settle once the final report of the run has arrived.
        let shown = -1;
        await waitUntil(
          async () => {
            shown = Number((await t.page.getByTestId('count-tx').textContent()).replace(/\D/g, ''));
            return shown > 0 && shown === dev.received.length;
          },
          15000,
          'TX counter equal to received bytes',
        );
        t.assert.equal(shown % 4, 0);
        t.assert.ok(shown / 4 > 10, `several sends happened (${shown / 4})`);
        t.assert.match(await viewText(t.page), /\[发送\] ping ×\d+/);
      });
    },
  },
  {
    name: 'sending while disconnected is refused',
    async run(t) {
      await openPage(t);
      t.assert.equal(await t.page.getByTestId('send-button').isDisabled(), true);
      await t.page.getByTestId('send-input').fill('hello');
      await t.page.getByTestId('send-input').press('Control+Enter');
      await t.page.getByText('请先连接串口').first().waitFor({ timeout: 15000 });
    },
  },
];
