// A page that falls behind a fast device: the host drops data it cannot hold
// for the page and says so; the page shows the gap and still counts every byte.
import { openConnected, waitForView, waitUntil, withDevice } from './terminal-helpers.mjs';

const rxBytes = async (page) => Number((await page.getByTestId('count-rx').locator('b').first().textContent()) ?? 0);

export const tests = [
  {
    name: 'a page that falls behind shows the overrun line and its receive counter stays true',
    async run(t) {
      await withDevice(async (dev) => {
        await openConnected(t, dev);
        // The page is busy for a while (its acknowledgements stop) while the
        // device sends far more than the host may hold for it.
        const busy = t.page.evaluate(() => {
          const end = Date.now() + 4000;
          while (Date.now() < end);
        });
        const line = Buffer.from('x'.repeat(62) + '\r\n');
        const block = Buffer.concat(Array.from({ length: 16384 }, () => line)); // 1 MiB
        // More than the host's 64 MiB backlog plus its 4 MiB window, whatever the
        // wire form (the page's compact form holds about one byte per device byte).
        const blocks = 96;
        for (let i = 0; i < blocks; i++) dev.write(block);
        await busy;
        await waitForView(t.page, /\[系统\] 显示跟不上，\d+ 字节未显示/, 30000, 'overrun line');
        // Bytes shown + bytes announced as missing = bytes the device sent.
        await waitUntil(async () => (await rxBytes(t.page)) === blocks * block.length, 60000, 'receive counter');
      });
    },
  },
];
