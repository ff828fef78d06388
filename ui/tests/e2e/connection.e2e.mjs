// The connection panel in a real browser against `tidewire serve`: a committed
// parameter change while connected reopens the connection, after which data
// still flows and the open button still closes it.
import { openConnected, startDevice, viewText, waitForView, waitUntil } from './terminal-helpers.mjs';

const rxBytes = async (page) => Number(/(\d+)/.exec(await page.getByTestId('count-rx').textContent())[1]);
const count = (text, needle) => text.split(needle).length - 1;

export const tests = [
  {
    name: 'changing the TCP-C port while connected reopens; data keeps flowing and close still works',
    async run(t) {
      const first = await startDevice();
      const second = await startDevice();
      const { page } = t;
      try {
        await openConnected(t, first);
        first.write('one\r\n');
        await waitForView(page, 'one', 15000, 'data before the reopen');

        for (const [opens, device, word] of [
          [2, second, 'two'],
          [3, first, 'three'],
        ]) {
          const field = page.getByTestId('net-port');
          await field.fill(String(device.port));
          await field.dispatchEvent('change');
          await waitUntil(
            async () => {
              const lines = (await viewText(page)).split('[系统] 串口已打开: ');
              return lines.length - 1 === opens && lines[opens].startsWith(`TCP-C:127.0.0.1:${device.port}`) && device.sockets.size > 0;
            },
            15000,
            `reopen on port ${device.port}`,
          );
          const before = await rxBytes(page);
          device.write(`${word}\r\n`);
          await waitForView(page, word, 15000, `data after the reopen (${word})`);
          await waitUntil(async () => (await rxBytes(page)) >= before + word.length + 2, 15000, 'RX counter moving');
        }

        const text = await viewText(page);
        t.assert.equal(count(text, '[系统] 串口已打开'), 3);
        t.assert.equal(count(text, '[系统] 串口已关闭'), 2);

        await page.getByTestId('open-button').click();
        await page.getByTestId('open-button').filter({ hasText: '打开' }).waitFor({ timeout: 15000 });
        await waitUntil(async () => count(await viewText(page), '[系统] 串口已关闭') === 3, 15000, 'closed line');
        t.assert.equal(count(await viewText(page), '[系统] 串口已打开'), 3);
        await waitUntil(async () => first.sockets.size === 0, 15000, 'the device sees the close');
      } finally {
        await first.close();
        await second.close();
      }
    },
  },
];
