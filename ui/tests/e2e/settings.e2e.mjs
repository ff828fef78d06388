// The settings page and the keyboard shortcuts against the real program.
import { openConnected, viewText, waitForView, waitUntil, withDevice } from './terminal-helpers.mjs';

async function openFresh(t) {
  await t.open();
  await t.page.evaluate(() => localStorage.clear());
  await t.page.reload();
  await t.page.waitForSelector('[data-testid="platform"]');
}

const focusedTestId = (page) => page.evaluate(() => document.activeElement?.getAttribute('data-testid') ?? '');

async function openSettings(page) {
  await page.click('[data-testid="settings-button"]');
  await page.getByTestId('settings-dialog').waitFor();
}

async function showSection(page, id) {
  await page.getByTestId(`settings-tab-${id}`).click();
  await page.getByTestId(`settings-section-${id}`).waitFor();
}

export const tests = [
  {
    name: 'the gear opens Appearance; arrows walk the sections; Tab stays inside; Escape closes and gives the focus back',
    async run(t) {
      await openFresh(t);
      const { page, assert } = t;
      await page.getByTestId('settings-button').focus();
      await page.keyboard.press('Enter');
      await page.getByTestId('settings-section-appearance').waitFor();
      await page.getByTestId('settings-tab-appearance').focus();
      await page.keyboard.press('ArrowDown');
      await page.getByTestId('settings-section-behaviour').waitFor();
      assert.equal(await focusedTestId(page), 'settings-tab-behaviour');
      await page.keyboard.press('End');
      await page.getByTestId('settings-section-about').waitFor();
      await page.keyboard.press('ArrowDown');
      assert.equal(await focusedTestId(page), 'settings-tab-about');
      await page.keyboard.press('Home');
      await page.getByTestId('settings-section-appearance').waitFor();

      // Tab a full lap: the focus never leaves the dialog.
      for (let i = 0; i < 40; i++) {
        await page.keyboard.press(i % 3 === 0 ? 'Shift+Tab' : 'Tab');
        const inside = await page.evaluate(() => !!document.activeElement?.closest('[data-testid="settings-dialog"]'));
        assert.ok(inside, `focus left the dialog after ${i + 1} presses`);
      }

      await page.keyboard.press('Escape');
      await page.getByTestId('settings-dialog').waitFor({ state: 'hidden' });
      assert.equal(await focusedTestId(page), 'settings-button');

      // The section survives a restart.
      await openSettings(page);
      await showSection(page, 'diagnostics');
      assert.equal(await page.evaluate(() => localStorage.getItem('serial.settings.section')), 'diagnostics');
      await page.reload();
      await page.waitForSelector('[data-testid="platform"]');
      await openSettings(page);
      await page.getByTestId('settings-section-diagnostics').waitFor();
      // A click on the backdrop closes.
      await page.mouse.click(5, 300);
      await page.getByTestId('settings-dialog').waitFor({ state: 'hidden' });
    },
  },
  {
    name: 'grid opacity takes only 0..100; switches and the frame limit write through',
    async run(t) {
      await openFresh(t);
      const { page, assert } = t;
      await openSettings(page);
      const field = page.getByTestId('major-grid-opacity');
      await field.fill('150');
      await page.getByTestId('minor-grid-opacity').focus();
      assert.equal(await field.inputValue(), '25');
      await field.fill('40');
      await page.getByTestId('minor-grid-opacity').focus();
      const prefs = () => page.evaluate(() => JSON.parse(localStorage.getItem('serial.preferences.v2') ?? '{}'));
      assert.equal((await prefs()).majorGridOpacity, 40);

      await page.getByTestId('density-choice').locator('[data-value="comfortable"]').click();
      assert.equal(await page.getAttribute('html', 'data-density'), 'comfortable');

      await showSection(page, 'behaviour');
      await page.getByTestId('switch-wheelZoom').click();
      assert.equal((await prefs()).wheelZoom, true);
      assert.equal(await page.getByTestId('switch-wheelZoom').getAttribute('aria-checked'), 'true');
      await page.getByTestId('receive-frame-limit').fill('300');
      await page.getByTestId('switch-wheelZoom').focus();
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('serialSettings') ?? '{}'));
      assert.equal(stored.bufferMaxFrames, '300');
    },
  },
  {
    name: 'recording Ctrl+S for Send takes it from the CSV export; Escape cancels a recording, a second Escape closes',
    async run(t) {
      await openFresh(t);
      const { page, assert } = t;
      await openSettings(page);
      await page.selectOption('[data-testid="language-select"]', 'en');
      await showSection(page, 'shortcuts');
      assert.ok(await page.getByTestId('shortcuts-restore-all').isDisabled());

      await page.getByTestId('shortcut-key-send').click();
      assert.equal((await page.getByTestId('shortcut-key-send').textContent()).trim(), 'Press a shortcut…');
      await page.keyboard.press('Shift');
      assert.equal((await page.getByTestId('shortcut-key-send').textContent()).trim(), 'Press a shortcut…');
      await page.keyboard.press('Control+s');
      assert.equal((await page.getByTestId('shortcut-key-send').textContent()).trim(), 'Ctrl+S');
      assert.equal((await page.getByTestId('shortcut-key-exportWave').textContent()).trim(), 'None');
      assert.equal((await page.getByTestId('shortcut-conflict').textContent()).trim(), 'Replaced conflicting shortcut: Export waveform CSV');
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('serial.shortcuts')));
      assert.equal(stored.send, 'Mod+S');
      assert.equal(stored.exportWave, '');
      assert.ok(!(await page.getByTestId('shortcuts-restore-all').isDisabled()));

      await page.getByTestId('shortcut-key-fitWave').click();
      await page.keyboard.press('Escape');
      assert.equal((await page.getByTestId('shortcut-key-fitWave').textContent()).trim(), 'A');
      assert.ok(await page.getByTestId('settings-dialog').isVisible(), 'the first Escape only cancels');

      await page.getByTestId('shortcut-restore-exportWave').click();
      assert.equal((await page.getByTestId('shortcut-key-exportWave').textContent()).trim(), 'Ctrl+S');
      assert.equal((await page.getByTestId('shortcut-key-send').textContent()).trim(), 'None');
      await page.getByTestId('shortcuts-restore-all').click();
      assert.equal((await page.getByTestId('shortcut-key-send').textContent()).trim(), 'Ctrl+Enter');

      await page.keyboard.press('Escape');
      await page.getByTestId('settings-dialog').waitFor({ state: 'hidden' });
    },
  },
  {
    name: 'page shortcuts: settings, help and data stream toggles; reload keys do nothing; letters type in fields',
    async run(t) {
      await openFresh(t);
      const { page, assert } = t;
      await page.evaluate(() => (window.__marker = 'still here'));
      await page.evaluate(() => document.activeElement instanceof HTMLElement && document.activeElement.blur());

      await page.keyboard.press('Control+,');
      await page.getByTestId('settings-dialog').waitFor();
      await page.keyboard.press('Control+/');
      assert.equal(await page.getByTestId('tab-help').getAttribute('aria-selected'), 'false', 'only toggleSettings runs while settings are open');
      await page.keyboard.press('Control+,');
      await page.getByTestId('settings-dialog').waitFor({ state: 'hidden' });

      await page.evaluate(() => document.activeElement instanceof HTMLElement && document.activeElement.blur());
      await page.keyboard.press('Control+/');
      await waitUntil(async () => (await page.getByTestId('tab-help').getAttribute('aria-selected')) === 'true', 5000, 'help tab');
      await page.keyboard.press('Control+/');
      await waitUntil(async () => (await page.getByTestId('tab-data').getAttribute('aria-selected')) === 'true', 5000, 'data tab');

      const streamButton = page
        .locator('[aria-pressed]')
        .filter({ hasText: /数据流|Data stream/ })
        .first();
      const before = await streamButton.getAttribute('aria-pressed');
      await page.keyboard.press('Control+j');
      await waitUntil(async () => (await streamButton.getAttribute('aria-pressed')) !== before, 5000, 'data stream toggle');

      await page.keyboard.press('F5');
      await page.keyboard.press('Control+r');
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(await page.evaluate(() => window.__marker), 'still here');

      await page.getByTestId('send-input').click();
      await page.keyboard.type('a b');
      assert.equal(await page.getByTestId('send-input').inputValue(), 'a b');
    },
  },
  {
    name: 'Ctrl+L clears the receive view even from a text field; Space pauses the chart only outside buttons; Ctrl+O disconnects',
    async run(t) {
      await withDevice(async (dev) => {
        await openConnected(t, dev);
        const { page, assert } = t;
        dev.write('hello shortcuts\n');
        await waitForView(page, 'hello shortcuts', 15000, 'received line');
        await page.getByTestId('send-input').click();
        await page.keyboard.press('Control+l');
        await waitUntil(async () => !(await viewText(page)).includes('hello shortcuts'), 5000, 'cleared view');

        const paused = async () => (await t.call('wave_summary')).paused;
        assert.equal(await paused(), false);
        await page.getByTestId('send-button').focus();
        await page.keyboard.press('Space');
        await new Promise((r) => setTimeout(r, 300));
        assert.equal(await paused(), false, 'Space on a button does not pause');
        await page.getByTestId('receive-view').focus();
        await page.keyboard.press('Space');
        await waitUntil(paused, 5000, 'paused chart');
        await page.keyboard.press('Space');
        await waitUntil(async () => !(await paused()), 5000, 'resumed chart');

        await page.keyboard.press('Control+o');
        await page
          .getByTestId('open-button')
          .filter({ hasText: /打开|Open/ })
          .waitFor({ timeout: 15000 });
      });
    },
  },
  {
    name: 'protocols, diagnostics and about: the mode reaches the core, the log path shows, updates are unavailable',
    async run(t) {
      await openFresh(t);
      const { page, assert } = t;
      await openSettings(page);
      await showSection(page, 'protocols');
      assert.match(await page.getByTestId('protocol-detected').textContent(), /等待数据/);
      await page.getByTestId('protocol-choice').locator('[data-value="json"]').click();
      await waitUntil(async () => (await t.call('wave_summary')).protocol === 'json', 5000, 'json mode');
      await waitUntil(async () => /: JSON/.test(await page.getByTestId('protocol-detected').textContent()), 5000, 'detected text');
      await page.getByTestId('protocol-choice').locator('[data-value="auto"]').click();
      await waitUntil(async () => (await t.call('wave_summary')).protocol === 'auto', 5000, 'auto mode');

      await showSection(page, 'diagnostics');
      await waitUntil(async () => (await page.getByTestId('log-path').textContent()).trim() !== '', 5000, 'log path');
      assert.ok(!(await page.getByTestId('log-reveal').isDisabled()));
      await page.getByTestId('log-level').locator('[data-value="debug"]').click();
      const prefs = await page.evaluate(() => JSON.parse(localStorage.getItem('serial.preferences.v2')));
      assert.equal(prefs.logLevel, 'debug');

      await showSection(page, 'about');
      assert.match(await page.getByTestId('about-version').textContent(), /^1\.6\.1 · \S+/);
      // This build has no update settings: a check says so and changes nothing else.
      await page.getByTestId('update-check').click();
      await waitUntil(async () => (await page.getByTestId('update-error').count()) === 1, 5000, 'update error');
      assert.equal(await page.getByTestId('update-error').textContent(), '当前版本未配置更新签名，暂不支持在线更新。');
      assert.ok(!(await page.getByTestId('update-check').isDisabled()));
      assert.equal(await page.getByTestId('update-offer').count(), 0);
    },
  },
  {
    name: 'at 960 x 660 in both languages every section name fits its own button and the renderer note sits in the control column',
    async run(t) {
      await openFresh(t);
      const { page, assert } = t;
      await page.setViewportSize({ width: 960, height: 660 });
      for (const language of ['en', 'zh']) {
        await page.evaluate((lang) => {
          localStorage.setItem('serial.preferences.v2', JSON.stringify({ language: lang }));
          localStorage.setItem('serialLang', lang);
        }, language);
        await page.reload();
        await page.waitForSelector('[data-testid="platform"]');
        await openSettings(page);
        await showSection(page, 'protocols'); // the longest name, bold while selected
        const boxes = await page.evaluate(() =>
          [...document.querySelectorAll('[data-settings-nav] button')].map((b) => {
            const r = b.getBoundingClientRect();
            return { top: r.top, bottom: r.bottom, clipped: b.scrollHeight > b.clientHeight + 1 };
          }),
        );
        assert.equal(boxes.length, 7);
        boxes.forEach((b, i) => {
          assert.equal(b.clipped, false, `${language}: section ${i} clipped`);
          if (i > 0) assert.ok(b.top >= boxes[i - 1].bottom, `${language}: section ${i} overlaps the one above`);
        });
        await showSection(page, 'appearance');
        const [note, label] = await Promise.all([
          page.getByTestId('renderer-note').boundingBox(),
          page
            .getByTestId('settings-section-appearance')
            .getByText(language === 'en' ? 'Graphics acceleration' : '图形加速', { exact: true })
            .boundingBox(),
        ]);
        assert.ok(note.x > label.x + label.width, `${language}: the note stands right of its label`);
        assert.ok(Math.abs(note.y + note.height / 2 - (label.y + label.height / 2)) < 12, `${language}: on the label's row`);
        await page.keyboard.press('Escape');
      }
    },
  },
];
