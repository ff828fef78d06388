// Browser check of the workspace frame: language switching, theme switching
// and the contrast of every theme's main text/background pairs.
//
//   node tests/e2e/frame.e2e.mjs [URL]
//
// URL is a running `tidewire serve` page (with its token). Without one the
// script serves the built bundle (dist/) with `vite preview` on loopback.
import { spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

const here = new URL('../..', import.meta.url).pathname;

async function startPreview() {
  const port = 4300 + Math.floor(Math.random() * 500);
  const vite = new URL('../../node_modules/vite/bin/vite.js', import.meta.url).pathname;
  const child = spawn(process.execPath, [vite, 'preview', '--host', '127.0.0.1', '--port', String(port), '--strictPort'], {
    cwd: here,
    stdio: 'ignore',
  });
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(url)).ok) return { url, stop: () => child.kill() };
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  child.kill();
  throw new Error('vite preview did not start');
}

const server = process.argv[2] ? { url: process.argv[2], stop: () => undefined } : await startPreview();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
let failed = false;

async function check(name, fn) {
  try {
    await fn();
    console.log(`ok   ${name}`);
  } catch (err) {
    failed = true;
    console.log(`FAIL ${name}\n     ${err.message.split('\n').join('\n     ')}`);
  }
}

try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(server.url);
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.waitForSelector('[data-testid="platform"]');

  await check('opens in Chinese with lang="zh-CN"', async () => {
    assert.equal(await page.getAttribute('html', 'lang'), 'zh-CN');
    assert.equal((await page.textContent('[data-testid="tab-data"]')).trim(), '数据');
    assert.match(await page.textContent('[data-testid="platform"]'), /Tidewire 1\.6\.1/);
  });

  await check('switches to English and back', async () => {
    await page.click('[data-testid="settings-button"]');
    await page.selectOption('[data-testid="language-select"]', 'en');
    await page.waitForFunction(() => document.documentElement.lang === 'en');
    assert.equal((await page.textContent('[data-testid="tab-chart"]')).trim(), 'Chart');
    assert.equal(await page.evaluate(() => localStorage.getItem('serialLang')), 'en');
    await page.selectOption('[data-testid="language-select"]', 'zh');
    await page.waitForFunction(() => document.documentElement.lang === 'zh-CN');
    assert.equal((await page.textContent('[data-testid="tab-chart"]')).trim(), '波形');
  });

  await check('switches a dark and a light theme', async () => {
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
  });

  await check('the confirmation box: Escape cancels, Tab moves the focus, Enter on OK confirms', async () => {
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
  });

  await check('every theme meets AA contrast on its main text/background pairs', async () => {
    const failures = await page.evaluate(() => {
      const pairs = [
        ['--vsc-fg', '--vsc-bg'], ['--vsc-fg', '--vsc-sidebar'], ['--vsc-fg-muted', '--vsc-bg'],
        ['--vsc-fg-muted', '--vsc-statusbar'], ['--vsc-input-fg', '--vsc-input-bg'],
        ['--vsc-btn-fg', '--vsc-btn-bg'], ['--vsc-accent-fg', '--vsc-accent'], ['--vsc-fg', '--vsc-selection'],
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
    assert.equal(failures.count, 22, 'theme list: System and 21 themes');
    assert.deepEqual(failures.out, []);
  });
} finally {
  await browser.close();
  server.stop();
}
process.exit(failed ? 1 : 0);
