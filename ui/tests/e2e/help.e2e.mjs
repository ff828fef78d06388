// The help tab and the first-start welcome against the real program.

const tocLinks = '[data-testid="help-toc"] a';

async function openHelp(t) {
  await t.open();
  await t.page.waitForSelector('[data-testid="tab-help"]');
  await t.page.click('[data-testid="tab-help"]');
  await t.page.waitForFunction((sel) => document.querySelectorAll(sel).length === 4, tocLinks, { timeout: 15000 });
}

const currentLink = (page) =>
  page.evaluate((sel) => [...document.querySelectorAll(sel)].findIndex((a) => a.getAttribute('aria-current') === 'location'), tocLinks);

async function waitCurrent(page, index) {
  await page.waitForFunction(
    ([sel, i]) => [...document.querySelectorAll(sel)].findIndex((a) => a.getAttribute('aria-current') === 'location') === i,
    [tocLinks, index],
    { timeout: 10000 },
  );
}

export const tests = [
  {
    name: 'help renders its chapters, tracks the chapter being read and follows the language',
    async run(t) {
      const { page, assert } = t;
      await openHelp(t);
      const texts = await page.locator(tocLinks).allTextContents();
      assert.deepEqual(texts, ['串口收发', '筛选、搜索与数据流', '实时波形', '常用快捷键']);
      const ids = await page.evaluate(() => [...document.querySelectorAll('[data-testid="help-article"] h2')].map((h) => h.id));
      assert.deepEqual(ids, ['help-h2-1', 'help-h2-2', 'help-h2-3', 'help-h2-4']);
      assert.equal((await page.locator('[data-testid="help-article"] table').count()) >= 4, true);
      assert.equal(await page.locator('[data-testid="help-article"] pre code.language-c').count(), 2);
      assert.equal(await page.isVisible('[data-testid="open-button"]'), false, 'the connection panel hides on Help');
      assert.equal(await page.isVisible('[data-testid="send-area"]'), false);
      await waitCurrent(page, 0);

      // A contents link brings its chapter to the top and marks it.
      await page.click(`${tocLinks} >> nth=2`);
      await waitCurrent(page, 2);
      await page.waitForFunction(() => {
        const article = document.querySelector('[data-testid="help-article"]');
        const h = document.getElementById('help-h2-3');
        return Math.abs(h.getBoundingClientRect().top - article.getBoundingClientRect().top - 24) < 3;
      });

      // The very end marks the last chapter, the top the first.
      await page.evaluate(() => {
        const a = document.querySelector('[data-testid="help-article"]');
        a.scrollTop = a.scrollHeight;
      });
      await waitCurrent(page, 3);
      await page.evaluate(() => (document.querySelector('[data-testid="help-article"]').scrollTop = 0));
      await waitCurrent(page, 0);

      // A language change re-renders the shown help at once.
      await page.click('[data-testid="settings-button"]');
      await page.selectOption('[data-testid="language-select"]', 'en');
      await page.waitForFunction((sel) => document.querySelector(sel)?.textContent === 'Serial Port & Data', tocLinks);
      assert.deepEqual(await page.locator(tocLinks).allTextContents(), [
        'Serial Port & Data',
        'Filtering, Search & Data Stream',
        'Waveform Plotting',
        'Keyboard Shortcuts',
      ]);
      assert.equal(await currentLink(page), 0);
    },
  },
  {
    name: 'welcome on a first start: greeting, English at once, dark theme stored, focus on the connection button',
    async run(t) {
      const { page, assert } = t;
      await t.open({ welcome: true });
      await page.waitForSelector('[data-testid="welcome-page-0"]');
      assert.equal(await page.textContent('#welcome-heading'), '你好');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'welcome-heading');
      assert.equal(await page.evaluate(() => document.querySelector('.shell').inert), true, 'the workspace is inert');
      assert.equal(await page.getAttribute('[data-testid="welcome"]', 'aria-labelledby'), 'welcome-heading');
      const timing = await page.evaluate(() =>
        [...document.querySelectorAll('[data-testid="greeting-word"] path')].map((p) => {
          const [a] = p.getAnimations();
          return a ? [a.effect.getTiming().duration, a.effect.getTiming().delay, a.effect.getKeyframes().length] : null;
        }),
      );
      assert.deepEqual(
        timing,
        [
          [5400, 160, 241],
          [5400, 160, 241],
          [5400, 160, 241],
        ],
        'the word is being written',
      );

      await page.click('[data-testid="welcome-continue"]');
      await page.waitForSelector('[data-testid="welcome-page-1"]');
      await page.waitForFunction(() => document.activeElement?.id === 'welcome-heading');
      assert.equal(await page.textContent('#welcome-heading'), '设置');

      await page.selectOption('[data-testid="welcome-language"]', 'en');
      assert.equal(await page.textContent('#welcome-heading'), 'Settings');
      assert.equal((await page.textContent('[data-testid="welcome-start"]')).trim(), 'Get started');
      assert.equal(await page.getAttribute('[data-testid="welcome"]', 'lang'), 'en');
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'zh-CN', 'not applied before finishing');

      // Tab stays inside the screen and wraps.
      await page.focus('#welcome-heading');
      const stops = [];
      for (let i = 0; i < 5; i++) {
        await page.keyboard.press('Tab');
        stops.push(await page.evaluate(() => document.activeElement?.getAttribute('data-testid') ?? document.activeElement?.tagName));
      }
      assert.deepEqual(stops, ['welcome-close', 'welcome-language', 'INPUT', 'welcome-back', 'welcome-start']);
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-testid')), 'welcome-close');

      // Back and forth again, then pick Dark and finish.
      await page.click('[data-testid="welcome-back"]');
      await page.waitForSelector('[data-testid="welcome-page-0"]');
      assert.equal(await page.textContent('#welcome-heading'), 'Hello');
      await page.click('[data-testid="welcome-continue"]');
      await page.waitForSelector('[data-testid="welcome-page-1"]');
      await page.click('[data-testid="welcome-appearance-dark"]');
      await page.waitForSelector('[data-testid="welcome"].dark');
      await page.click('[data-testid="welcome-start"]');
      await page.waitForSelector('[data-testid="welcome"]', { state: 'detached' });

      const stored = await page.evaluate(() => ({
        done: localStorage.getItem('serial.welcome.completed.v1'),
        prefs: JSON.parse(localStorage.getItem('serial.preferences.v2')),
        lang: document.documentElement.lang,
        theme: document.body.getAttribute('data-theme'),
        focus: document.activeElement?.getAttribute('data-testid'),
        inert: document.querySelector('.shell').inert,
      }));
      assert.equal(stored.done, 'done');
      assert.equal(stored.prefs.theme, 'dark');
      assert.equal(stored.prefs.language, 'en');
      assert.equal(stored.lang, 'en');
      assert.equal(stored.theme, 'dark');
      assert.equal(stored.focus, 'open-button');
      assert.equal(stored.inert, false);

      await page.reload();
      await page.waitForSelector('[data-testid="open-button"]');
      assert.equal(await page.locator('[data-testid="welcome"]').count(), 0, 'never again once finished');
    },
  },
  {
    name: 'welcome: reduced motion shows the word still; a storage failure shows the save error and keeps the screen; Keep current keeps the theme',
    async run(t) {
      const { page, assert } = t;
      await page.emulateMedia({ reducedMotion: 'reduce' });
      await t.open({ welcome: true });
      await page.waitForSelector('[data-testid="welcome-continue"]');
      const still = await page.evaluate(() =>
        [...document.querySelectorAll('[data-testid="greeting-word"] path')].map((p) => [p.getAnimations().length, getComputedStyle(p).strokeDashoffset]),
      );
      assert.deepEqual(
        still,
        [
          [0, '0px'],
          [0, '0px'],
          [0, '0px'],
        ],
        'reduced motion shows the word complete',
      );
      await page.evaluate(() => {
        localStorage.setItem('serial.preferences.v2', JSON.stringify({ theme: 'ember' }));
      });
      await page.reload();
      await page.click('[data-testid="welcome-continue"]');
      await page.waitForSelector('[data-testid="welcome-page-1"]');
      await page.evaluate(() => {
        const original = Storage.prototype.setItem;
        window.__restoreStorage = () => (Storage.prototype.setItem = original);
        Storage.prototype.setItem = function (key, value) {
          if (key === 'serial.welcome.completed.v1') throw new DOMException('full', 'QuotaExceededError');
          return original.call(this, key, value);
        };
      });
      await page.click('[data-testid="welcome-start"]');
      await page.waitForSelector('[data-testid="welcome-error"]');
      assert.equal(await page.textContent('[data-testid="welcome-error"]'), '设置保存失败，请重试。');
      assert.equal(await page.locator('[data-testid="welcome"]').count(), 1);

      await page.evaluate(() => window.__restoreStorage());
      await page.click('[data-testid="welcome-start"]');
      await page.waitForSelector('[data-testid="welcome"]', { state: 'detached' });
      const prefs = await page.evaluate(() => JSON.parse(localStorage.getItem('serial.preferences.v2')));
      assert.equal(prefs.theme, 'ember');
      assert.equal(await page.evaluate(() => localStorage.getItem('serial.welcome.completed.v1')), 'done');
    },
  },
];
