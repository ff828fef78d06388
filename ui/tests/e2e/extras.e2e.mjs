// Typed port paths, auto-reconnect and capture to file, in a real browser
// against `tidewire serve`.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync, writeSync, closeSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openConnected, openPage, startDevice, waitForView, waitUntil, withDevice } from './terminal-helpers.mjs';

/** A socat pseudo-terminal pair: the program opens `device`, the test writes to `peer`. */
async function ptyPair() {
  const dir = mkdtempSync(join(tmpdir(), 'tw-e2e-pty-'));
  const device = join(dir, 'device');
  const peer = join(dir, 'peer');
  const proc = spawn('socat', [`pty,raw,echo=0,link=${device}`, `pty,raw,echo=0,link=${peer}`], { stdio: 'ignore' });
  await waitUntil(async () => existsSync(device) && existsSync(peer), 10000, 'socat pty pair');
  return {
    device,
    write(text) {
      const fd = openSync(peer, 'w');
      writeSync(fd, text);
      closeSync(fd);
    },
    close() {
      proc.kill('SIGTERM');
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

function listen(port) {
  return new Promise((resolve, reject) => {
    const sockets = new Set();
    const server = net.createServer((s) => {
      sockets.add(s);
      s.on('error', () => undefined);
      s.on('close', () => sockets.delete(s));
    });
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () =>
      resolve({
        sockets,
        write: (d) => sockets.forEach((s) => s.write(d)),
        close: () =>
          new Promise((r) => {
            sockets.forEach((s) => s.destroy());
            server.close(() => r());
          }),
      }),
    );
  });
}

export const tests = [
  {
    name: 'a typed pseudo-terminal path opens with Enter and stays in the recent list',
    async run(t) {
      const pty = await ptyPair();
      const { page } = t;
      try {
        await openPage(t);
        const input = page.getByTestId('port-input');
        t.assert.equal(await input.getAttribute('role'), 'combobox');
        await input.fill(pty.device);
        await input.press('Enter');
        await page
          .getByTestId('open-button')
          .filter({ hasText: /关闭|Close/ })
          .waitFor({ timeout: 15000 });
        pty.write('typed path works\r\n');
        await waitForView(page, 'typed path works', 15000, 'data from the typed path');

        await page.getByTestId('open-button').click();
        await page
          .getByTestId('open-button')
          .filter({ hasText: /打开|Open/ })
          .waitFor({ timeout: 15000 });
        await input.click();
        const typed = page.locator(`[data-testid="port-menu"] [role="option"][data-value="${pty.device}"]`);
        await typed.waitFor({ timeout: 5000 });
        t.assert.match(await typed.textContent(), /输入的路径|Typed path/);
        // Keyboard: Escape closes the list, the field keeps the path.
        await input.press('Escape');
        t.assert.equal(await page.getByTestId('port-menu').count(), 0);
        t.assert.equal(await input.inputValue(), pty.device);
      } finally {
        pty.close();
      }
    },
  },
  {
    name: 'a restarted TCP server is reconnected with no click; system lines and the status bar follow',
    async run(t) {
      const device = await startDevice();
      const { page } = t;
      let again = null;
      try {
        await openConnected(t, device);
        device.write('before\r\n');
        await waitForView(page, 'before', 15000, 'data before the restart');
        const port = device.port;
        await device.close();
        await waitForView(page, '[系统] 连接中断', 15000, 'a reconnect line');
        await page.getByTestId('connection-state').filter({ hasText: '重连中…' }).waitFor({ timeout: 5000 });
        again = await listen(port);
        await waitForView(page, '[系统] 已重新连接', 20000, 'the reconnected line');
        await page.getByTestId('connection-state').filter({ hasText: '已连接' }).waitFor({ timeout: 5000 });
        await waitUntil(async () => again.sockets.size > 0, 5000, 'the new connection');
        again.write('after\r\n');
        await waitForView(page, 'after', 15000, 'data after the reconnect');
        t.assert.match(await page.getByTestId('open-button').textContent(), /关闭|Close/);
      } finally {
        await again?.close();
        await device.close().catch(() => undefined);
      }
    },
  },
  {
    name: 'capture to file keeps exactly the received bytes; the status-bar indicator stops it',
    async run(t) {
      const { page } = t;
      await withDevice(async (device) => {
        await openConnected(t, device);
        await page.getByTestId('capture-toggle').click();
        const indicator = page.getByTestId('capture-indicator');
        await indicator.waitFor({ timeout: 10000 });
        const sent = Buffer.alloc(3 << 20);
        for (let i = 0; i < sent.length; i++) sent[i] = (i * 7 + (i >> 9)) & 0xff;
        device.write(sent);
        await waitUntil(async () => (await t.call('capture_status')).bytes === sent.length, 30000, 'all bytes captured');
        await indicator.click();
        await indicator.waitFor({ state: 'detached', timeout: 10000 });
        const files = readdirSync(t.serve.saveDir).filter((f) => /^capture_\d{8}_\d{6}\.bin$/.test(f));
        t.assert.equal(files.length, 1);
        t.assert.ok(readFileSync(join(t.serve.saveDir, files[0])).equals(sent), 'the file holds the sent bytes');
      });
    },
  },
];
