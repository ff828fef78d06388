// Frame scripts against the real program: the live runner in a worker cutting
// a TCP device's bytes, failures falling back to idle framing, and the
// editor's save, test run and delete in the settings page.
import { connectDevice, openPage, viewText, waitForView, waitUntil, withDevice } from './terminal-helpers.mjs';

const LIST = 'serial.frameScripts.v1';
const ACTIVE = 'serial.frameScripts.active';

/**
 * Opens the page with default terminal settings in script framing: with
 * `scripts` stored (the first one active) if given, and an idle timeout of
 * `idleMs` if given.
 */
async function openScriptFraming(t, { scripts, idleMs } = {}) {
  await openPage(t);
  if (scripts) {
    await t.page.evaluate(
      ([list, active, scripts]) => {
        localStorage.setItem(list, JSON.stringify(scripts));
        localStorage.setItem(active, scripts[0].id);
      },
      [LIST, ACTIVE, scripts],
    );
    await t.page.reload();
    await t.page.getByTestId('open-button').waitFor({ timeout: 15000 });
  }
  if (idleMs !== undefined) {
    await t.page.getByTestId('frame-timeout').fill(String(idleMs));
    await t.page.getByTestId('frame-timeout').dispatchEvent('change');
  }
  await t.page.getByTestId('frame-mode').selectOption('script');
}

async function frameCount(page) {
  const bolds = await page.getByTestId('count-rx').locator('b').allTextContents();
  return Number(bolds[1]);
}

async function openScriptSection(page) {
  await page.getByTestId('manage-scripts').click();
  await page.getByTestId('script-section').waitFor();
}

/** Replaces the editor's text as a user would: select all, type. */
async function typeCode(page, code) {
  await page.locator('[data-testid="script-editor"] .cm-content').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Delete');
  await page.keyboard.insertText(code);
}

const failureLine = (text) => text.split('\n').find((l) => l.includes('[系统] 断帧脚本出错，已改为超时断帧：'));

export const tests = [
  {
    name: 'the CRLF example cuts A=1\\r\\nB=2\\r\\nC into three frames, the last at the idle timeout',
    async run(t) {
      await withDevice(async (dev) => {
        await openScriptFraming(t, { idleMs: 3000 });
        const { page, assert } = t;
        assert.equal(await page.getByTestId('frame-script').inputValue(), 'crlf');
        await connectDevice(page, dev);
        await page.waitForTimeout(300);
        const before = await frameCount(page);
        const sent = Date.now();
        dev.write('A=1\r\nB=2\r\nC');
        await waitForView(page, /A=1\r?\nB=2\r?\n/, 2500, 'two frames cut by the script');
        assert.ok(!/B=2\r?\nC/.test(await viewText(page)), 'C waits for the idle timeout');
        assert.equal(await frameCount(page), before + 2);
        await waitUntil(async () => (await frameCount(page)) === before + 3, 8000, 'the idle flush');
        assert.ok(Date.now() - sent >= 2900, 'the last frame came with the idle timeout');
        await waitForView(page, /A=1\r?\nB=2\r?\nC/, 2000, 'C shown');
        assert.equal(failureLine(await viewText(page)), undefined);
      });
    },
  },
  {
    name: 'a script returning 1.5 fails with its line and idle framing takes over, nothing lost',
    async run(t) {
      await withDevice(async (dev) => {
        await openScriptFraming(t, { scripts: [{ id: 'half', name: 'half', code: 'function frame(buf) {\n    return 1.5;\n}\n', sample: '' }] });
        const { page, assert } = t;
        await connectDevice(page, dev);
        dev.write('first');
        await waitUntil(async () => failureLine(await viewText(page)) !== undefined, 10000, 'the failure line');
        assert.equal(failureLine(await viewText(page)).trim(), '[系统] 断帧脚本出错，已改为超时断帧：frame() 返回值无效 / invalid return value: 1.5');
        await waitForView(page, 'first', 5000, 'the held bytes as a frame');
        const frames = await frameCount(page);
        dev.write('later');
        await waitForView(page, 'later', 5000, 'idle framing');
        assert.equal(await frameCount(page), frames + 1);
      });
    },
  },
  {
    name: 'an endless loop fails after 200 ms; its test run stops at 1000 ms with the same message',
    async run(t) {
      await withDevice(async (dev) => {
        await openScriptFraming(t, { scripts: [{ id: 'loop', name: 'loop', code: 'function frame(buf) {\n    for (;;) {}\n}\n', sample: '01 02' }] });
        const { page, assert } = t;
        await connectDevice(page, dev);
        const sent = Date.now();
        dev.write('stuck');
        await waitUntil(async () => failureLine(await viewText(page)) !== undefined, 5000, 'the failure line');
        const waited = Date.now() - sent;
        assert.ok(waited >= 200, `failed after ${waited} ms`);
        assert.equal(failureLine(await viewText(page)).trim(), '[系统] 断帧脚本出错，已改为超时断帧：脚本处理超时（可能死循环）');
        await waitForView(page, 'stuck', 5000, 'the bytes kept');

        await openScriptSection(page);
        const started = Date.now();
        await page.getByTestId('script-run').click();
        await waitUntil(async () => (await page.getByTestId('script-status').textContent()).includes('超时'), 5000, 'the test run timeout');
        const took = Date.now() - started;
        assert.ok(took >= 900 && took < 4000, `test run stopped after ${took} ms`);
        assert.equal((await page.getByTestId('script-status').textContent()).trim(), '第 0 行第 0 列: 脚本处理超时（可能死循环）');
      });
    },
  },
  {
    name: 'saving a syntax error shows its line and column and keeps the old code in use',
    async run(t) {
      await withDevice(async (dev) => {
        await openScriptFraming(t, { idleMs: 3000 });
        const { page, assert } = t;
        await openScriptSection(page);
        // Nothing changed yet: the examples are not stored until a record changes.
        const stored = await page.evaluate((key) => localStorage.getItem(key), LIST);
        await typeCode(page, 'function frame(buf) {\n    return buf.length +;\n}\n');
        await page.getByTestId('script-unsaved').waitFor();
        await page.keyboard.press('Control+S');
        await waitUntil(async () => /第 2 行第 \d+ 列: SyntaxError/.test(await page.getByTestId('script-status').textContent()), 5000, 'the save error');
        assert.match(await page.getByTestId('script-status').textContent(), /^第 2 行第 2[0-9] 列: SyntaxError/);
        await page.locator('[data-testid="script-editor"] .cm-lintRange-error').first().waitFor({ timeout: 5000 });
        assert.equal(await page.evaluate((key) => localStorage.getItem(key), LIST), stored);
        assert.ok(await page.getByTestId('script-unsaved').isVisible());

        // The stored CRLF code still cuts the live data.
        await page.getByTestId('settings-close').click();
        await connectDevice(page, dev);
        const before = await frameCount(page);
        dev.write('X=1\r\nY');
        await waitUntil(async () => (await frameCount(page)) === before + 1, 2000, 'a frame cut at CR LF');
        assert.ok(!(await viewText(page)).includes('Y'));
      });
    },
  },
  {
    name: 'the editor: test run, unsaved-change question, deleting the active script makes the next one active, new and add examples',
    async run(t) {
      await openScriptFraming(t);
      const { page, assert } = t;
      await openScriptSection(page);
      await page.getByTestId('script-run').click();
      await page.getByTestId('script-summary').waitFor();
      assert.equal((await page.getByTestId('script-summary').textContent()).trim(), '3 帧，丢弃 0 字节');
      assert.deepEqual(
        await page
          .getByTestId('script-frames')
          .locator('li')
          .evaluateAll((lis) => lis.map((li) => [...li.children].map((c) => c.textContent).join(' '))),
        ['#1 41 3D 31 0D 0A', '#2 42 3D 32 0D 0A', '#3 43'],
      );

      // Unsaved changes: choosing another script asks first; cancelling keeps the current one.
      await page.locator('[data-testid="script-editor"] .cm-content').click();
      await page.keyboard.insertText('// edit\n');
      await page.getByTestId('script-unsaved').waitFor();
      await page.locator('[data-testid="script-item"][data-id="modbus"]').click();
      await page.waitForSelector('[role="alertdialog"]');
      assert.match(await page.textContent('[role="alertdialog"]'), /当前脚本有未保存的修改，放弃修改？/);
      await page.keyboard.press('Escape');
      await page.waitForSelector('[role="alertdialog"]', { state: 'detached' });
      assert.equal(await page.locator('[data-testid="script-item"].current').getAttribute('data-id'), 'crlf');

      await page.getByTestId('script-delete').click();
      await page.waitForSelector('[role="alertdialog"]');
      assert.match(await page.textContent('[role="alertdialog"]'), /删除脚本“换行 CRLF”？/);
      await page.getByRole('alertdialog').getByRole('button', { name: '确定' }).click();
      await waitUntil(async () => (await page.evaluate((k) => localStorage.getItem(k), ACTIVE)) === 'headLength', 5000, 'the next active id');
      const items = page.getByTestId('script-item');
      assert.equal(await items.count(), 4);
      assert.equal(await items.first().getAttribute('data-id'), 'headLength');
      assert.equal(await page.locator('[data-testid="script-item"].current').getAttribute('data-id'), 'headLength');
      assert.equal(await items.first().getByTestId('script-in-use').count(), 1);
      assert.equal((await page.getByTestId('script-use').textContent()).trim(), '使用中');

      // New: the template, selected; Add examples brings the deleted one back at the end.
      await page.getByTestId('script-new').click();
      await waitUntil(async () => (await page.getByTestId('script-name').inputValue()) === '新脚本', 5000, 'the new script');
      assert.match(await page.locator('[data-testid="script-editor"] .cm-content').textContent(), /return 0;/);
      await page.getByTestId('script-examples').click();
      const ids = await page.getByTestId('script-item').evaluateAll((els) => els.map((e) => e.dataset.id));
      assert.deepEqual(ids.slice(0, 4).concat(ids.slice(5)), ['headLength', 'fixedHead', 'modbus', 'justfloat', 'crlf']);
      assert.match(ids[4], /^s[0-9a-z]+$/);

      await page.getByTestId('settings-close').click();
      assert.equal(await page.getByTestId('frame-script').inputValue(), 'headLength');
    },
  },
  {
    name: 'a script finds no network, worker or messaging facilities in its context',
    async run(t) {
      const names = [
        'fetch',
        'importScripts',
        'XMLHttpRequest',
        'WebSocket',
        'EventSource',
        'Worker',
        'BroadcastChannel',
        'postMessage',
        'indexedDB',
        'caches',
      ];
      const code = `var names = ${JSON.stringify(names)};
var reached = names.filter(function (n) { return typeof self[n] !== 'undefined' || typeof globalThis[n] !== 'undefined'; });
function frame(buf) { return reached.length === 0 ? buf.length : -buf.length; }
`;
      await openScriptFraming(t, { scripts: [{ id: 'net', name: 'net', code, sample: '01 02' }] });
      const { page, assert } = t;
      await openScriptSection(page);
      await page.getByTestId('script-run').click();
      await page.getByTestId('script-summary').waitFor();
      assert.equal((await page.getByTestId('script-summary').textContent()).trim(), '1 帧，丢弃 0 字节');
    },
  },
];
