// The workspace frame against the real program: language switching, theme
// switching, the confirmation box's keys and the contrast of every theme.

async function openFresh(t) {
  await t.open();
  await t.page.evaluate(() => localStorage.clear());
  await t.page.reload();
  await t.page.waitForSelector('[data-testid="platform"]');
}

async function openSettings(t) {
  await t.page.click('[data-testid="settings-button"]');
  await t.page.waitForSelector('[data-testid="language-select"]');
}

export const tests = [
  {
    name: 'opens in Chinese with lang="zh-CN"',
    async run(t) {
      await openFresh(t);
      const { page, assert } = t;
      assert.equal(await page.getAttribute('html', 'lang'), 'zh-CN');
      assert.equal((await page.textContent('[data-testid="tab-data"]')).trim(), '数据');
      assert.match(await page.textContent('[data-testid="platform"]'), /Tidewire 1\.6\.1/);
    },
  },
  {
    name: 'switches to English and back',
    async run(t) {
      await openFresh(t);
      await openSettings(t);
      const { page, assert } = t;
      await page.selectOption('[data-testid="language-select"]', 'en');
      await page.waitForFunction(() => document.documentElement.lang === 'en');
      assert.equal((await page.textContent('[data-testid="tab-chart"]')).trim(), 'Chart');
      assert.equal(await page.evaluate(() => localStorage.getItem('serialLang')), 'en');
      await page.selectOption('[data-testid="language-select"]', 'zh');
      await page.waitForFunction(() => document.documentElement.lang === 'zh-CN');
      assert.equal((await page.textContent('[data-testid="tab-chart"]')).trim(), '波形');
    },
  },
  {
    name: 'switches a dark and a light theme',
    async run(t) {
      await openFresh(t);
      await openSettings(t);
      const { page, assert } = t;
      await page.selectOption('[data-testid="theme-select"]', 'dusk');
      await page.waitForFunction(() => document.body.dataset.theme === 'dusk');
      const darkBg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      await page.selectOption('[data-testid="theme-select"]', 'sakura');
      await page.waitForFunction(() => document.body.dataset.theme === 'sakura');
      const lightBg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      assert.equal(darkBg, 'rgb(51, 57, 70)');
      assert.equal(lightBg, 'rgb(255, 250, 252)');
      const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('serial.preferences.v2')));
      assert.equal(stored.theme, 'sakura');
    },
  },
  {
    name: 'the confirmation box: Escape cancels, Tab moves the focus, Enter on OK confirms',
    async run(t) {
      await openFresh(t);
      await openSettings(t);
      const { page, assert } = t;
      await page.selectOption('[data-testid="theme-select"]', 'sakura');
      await page.waitForFunction(() => document.body.dataset.theme === 'sakura');
      await page.click('[data-testid="reset-colors"]');
      await page.waitForSelector('[role="alertdialog"]');
      assert.match(await page.textContent('[role="alertdialog"]'), /将 "樱粉" 主题的 RX\/TX\/SYS\/HL 颜色恢复为默认值？/);
      assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), '确定');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[role="alertdialog"]', { state: 'detached' });
      assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), 'reset-colors');

      await page.click('[data-testid="reset-colors"]');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), '取消');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Enter');
      await page.waitForSelector('text=已复位主题颜色');
    },
  },
  {
    name: 'every theme meets AA contrast on its main text/background pairs',
    async run(t) {
      await openFresh(t);
      await openSettings(t);
      const failures = await t.page.evaluate(() => {
        const pairs = [
          ['--vsc-fg', '--vsc-bg'],
          ['--vsc-fg', '--vsc-sidebar'],
          ['--vsc-fg-muted', '--vsc-bg'],
          ['--vsc-fg-muted', '--vsc-statusbar'],
          ['--vsc-input-fg', '--vsc-input-bg'],
          ['--vsc-btn-fg', '--vsc-btn-bg'],
          ['--vsc-accent-fg', '--vsc-accent'],
          ['--vsc-fg', '--vsc-selection'],
        ];
        const lum = (hex) => {
          const v = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
          const c = v.map((s) => (s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4));
          return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        };
        const ratio = (a, b) => (Math.max(lum(a), lum(b)) + 0.05) / (Math.min(lum(a), lum(b)) + 0.05);
        const options = [...document.querySelectorAll('[data-testid="theme-select"] option')].map((o) => o.value);
        const out = [];
        const before = document.body.dataset.theme;
        for (const id of options.filter((o) => o !== 'system')) {
          document.body.dataset.theme = id;
          const style = getComputedStyle(document.body);
          for (const [fg, bg] of pairs) {
            const r = ratio(style.getPropertyValue(fg).trim(), style.getPropertyValue(bg).trim());
            if (!(r >= 4.5)) out.push(`${id}: ${fg} on ${bg} = ${r.toFixed(2)}`);
          }
        }
        document.body.dataset.theme = before;
        return { out, count: options.length };
      });
      t.assert.equal(failures.count, 22, 'theme list: System and 21 themes');
      t.assert.deepEqual(failures.out, []);
    },
  },
];
