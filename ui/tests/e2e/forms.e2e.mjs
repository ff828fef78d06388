// The left panel's forms and the keyboard paths of the send area and the
// settings page, as a user at the smallest window (960 × 660) meets them: the
// receive and capture fields share their edges in either language, a select
// shows its whole choice, link buttons take the theme's accent, the send
// area's grip and the segmented choices work from the keyboard.
import { openPage, useLanguage } from './terminal-helpers.mjs';

const SMALL = { width: 960, height: 660 };

const edges = async (page, id) => {
  const b = await page.getByTestId(id).boundingBox();
  return { left: b.x, right: b.x + b.width };
};

/** Room left for the chosen option's text in a select against the width that text needs, in px. */
const selectFit = (page, id) =>
  page.getByTestId(id).evaluate((el) => {
    const s = getComputedStyle(el);
    const ctx = document.createElement('canvas').getContext('2d');
    ctx.font = `${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
    const need = ctx.measureText(el.selectedOptions[0]?.textContent ?? '').width;
    // The native arrow takes about 20 px beside the padding.
    const room = el.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight) - 20;
    return { need, room };
  });

export const tests = [
  {
    name: 'receive settings at 960 x 660: auto frame, timeout and capture fields share their edges and show whole choices, in both languages',
    async run(t) {
      const { page, assert } = t;
      await page.setViewportSize(SMALL);
      await openPage(t);
      for (const lang of ['zh', 'en']) {
        await useLanguage(page, lang);
        await page.getByTestId('auto-frame').check();
        for (const mode of ['timeout', 'protocol', 'script', 'custom']) {
          await page.getByTestId('frame-mode').selectOption(mode);
          const frame = await edges(page, 'frame-mode');
          const capture = await edges(page, 'capture-format');
          const timeout = await edges(page, 'frame-timeout');
          assert.ok(
            Math.abs(frame.left - capture.left) <= 1 && Math.abs(frame.right - capture.right) <= 1,
            `${lang}/${mode}: mode ${JSON.stringify(frame)}, capture ${JSON.stringify(capture)}`,
          );
          assert.ok(Math.abs(timeout.left - frame.left) <= 1, `${lang}/${mode}: the timeout starts at ${timeout.left}, the mode at ${frame.left}`);
          const fit = await selectFit(page, 'frame-mode');
          assert.ok(fit.need <= fit.room, `${lang}/${mode}: the mode needs ${fit.need}px, has ${fit.room}px`);
        }
        // The custom rule's rows start with the other fields.
        const kind = await edges(page, 'frame-kind');
        assert.ok(Math.abs(kind.left - (await edges(page, 'frame-mode')).left) <= 1, `${lang}: the frame rule starts with the mode`);
      }
      // A custom rule that cannot be used marks the field at fault while typing, and only that one.
      await page.getByTestId('frame-kind').selectOption('delimiter');
      await page.getByTestId('frame-tail').fill('0D 0');
      assert.equal(await page.getByTestId('frame-tail').getAttribute('aria-invalid'), 'true');
      assert.equal(await page.getByTestId('frame-head').getAttribute('aria-invalid'), 'false');
      // The border eases into the danger colour (a short transition).
      await page.waitForFunction(
        () => {
          const el = document.querySelector('[data-testid="frame-tail"]');
          const probe = document.createElement('span');
          probe.style.color = 'var(--vsc-danger)';
          document.body.append(probe);
          const same = getComputedStyle(el).borderTopColor === getComputedStyle(probe).color;
          probe.remove();
          return same;
        },
        undefined,
        { timeout: 2000 },
      );
      await page.getByTestId('frame-tail').fill('0D 0A');
      assert.equal(await page.getByTestId('frame-tail').getAttribute('aria-invalid'), 'false');

      // Save and clear read as links in the theme's accent, not a fixed blue.
      const [link, accent] = await page.getByTestId('save-data').evaluate((el) => {
        const probe = document.createElement('span');
        probe.style.color = 'var(--vsc-accent)';
        document.body.append(probe);
        const colors = [getComputedStyle(el).color, getComputedStyle(probe).color];
        probe.remove();
        return colors;
      });
      assert.equal(link, accent);
    },
  },
  {
    name: 'keyboard: Tab follows the screen and skips folded sections, the send and data stream grips step their heights, a segmented choice follows the arrows with one Tab stop',
    async run(t) {
      const { page, assert } = t;
      await page.setViewportSize(SMALL);
      await openPage(t);

      // The send area's grip, then the data stream's (the same splitter).
      await page.locator('[data-testid="statusbar"] button').first().click();
      await page.getByTestId('stream-panel').waitFor({ timeout: 5000 });
      for (const [gripId, panelId] of [
        ['send-grip', 'send-panel'],
        ['stream-grip', 'stream-panel'],
      ]) {
        const height = async () => Math.round((await page.getByTestId(panelId).boundingBox()).height);
        const grip = page.getByTestId(gripId);
        await grip.focus();
        const start = await height();
        await page.keyboard.press('ArrowUp');
        await page.keyboard.press('ArrowUp');
        assert.equal(await height(), start + 32, gripId);
        await page.keyboard.press('Home');
        assert.equal(await height(), Number(await grip.getAttribute('aria-valuemin')), gripId);
        await page.keyboard.press('End');
        const top = await height();
        assert.equal(top, Number(await grip.getAttribute('aria-valuemax')), gripId);
        await page.keyboard.press('ArrowUp');
        assert.equal(await height(), top, `${gripId}: no growth past the greatest height`);
      }
      await page.locator('[data-testid="statusbar"] button').first().click();

      // Tab follows the screen: the capture row, then save and clear; a folded section's fields take no focus.
      const focused = () => page.evaluate(() => document.activeElement?.getAttribute('data-testid') ?? document.activeElement?.className);
      await page.getByTestId('capture-format').focus();
      await page.keyboard.press('Tab');
      assert.equal(await focused(), 'save-data');
      const sendHead = page.getByTestId('section-send').locator('button.head');
      await sendHead.click();
      assert.equal(await sendHead.getAttribute('aria-expanded'), 'false');
      await page.getByTestId('clear-data').focus();
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.matches('[data-testid="section-send"] button.head')), true);
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => !!document.activeElement?.closest('[data-testid="section-send"]')), false, `focus went to ${await focused()}`);
      await sendHead.click();

      await page.click('[data-testid="settings-button"]');
      const density = page.getByTestId('density-choice');
      await density.waitFor();
      const tabStops = await density.locator('[role="radio"]').evaluateAll((els) => els.map((el) => el.tabIndex));
      assert.deepEqual(tabStops, [0, -1], 'only the chosen value takes the Tab focus');
      await density.locator('[aria-checked="true"]').focus();
      await page.keyboard.press('ArrowRight');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.density), 'comfortable');
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-value')), 'comfortable');
      await page.keyboard.press('ArrowRight');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.density), 'compact', 'the arrows wrap');
    },
  },
];
