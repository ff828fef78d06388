// Device data editing in a real browser: the preference shows the folded
// section, the keyboard unfolds it, and the device receives the exact frame.
import { connectDevice, openPage, waitForView, waitUntil, withDevice } from './terminal-helpers.mjs';

const hex = (bytes) => Buffer.from(bytes).toString('hex');

export const tests = [
  {
    name: 'the modify command reaches the device byte for byte and is echoed',
    async run(t) {
      await withDevice(async (dev) => {
        const { page, assert } = t;
        await openPage(t);
        await page.getByTestId('settings-button').click();
        await page.getByTestId('settings-tab-behaviour').click();
        await page.getByTestId('switch-deviceModify').click();
        await page.getByTestId('settings-close').click();
        await page.getByTestId('settings-dialog').waitFor({ state: 'hidden' });

        const section = page.getByTestId('section-modify');
        const head = section.locator('button.head');
        assert.equal(await head.getAttribute('aria-expanded'), 'false', 'folded at start');
        await head.focus();
        await page.keyboard.press('Enter');
        assert.equal(await head.getAttribute('aria-expanded'), 'true', 'Enter unfolds');

        await connectDevice(page, dev);
        await page.getByTestId('echo-tx').uncheck();
        await page.getByTestId('modify-type').selectOption('uint16');
        await page.getByTestId('modify-address').fill('0x1000');
        await page.getByTestId('modify-value').fill('123');
        await page.getByTestId('modify-send').click();
        await waitUntil(() => dev.received.length >= 8, 15000, 'modify frame');
        assert.equal(hex(dev.received), 'aa01100003007b39');
        await waitForView(page, '[修改] 0x1000 uint16 123 => AA 01 10 00 03 00 7B 39', 15000, 'echo line');

        // A value out of range sends nothing.
        await page.getByTestId('modify-value').fill('70000');
        await page.getByTestId('modify-value').press('Enter');
        await page.getByText('uint16 范围: 0~65535').waitFor({ timeout: 5000 });
        await new Promise((r) => setTimeout(r, 300));
        assert.equal(dev.received.length, 8);
        await page.getByTestId('echo-tx').check();
      });
    },
  },
];
