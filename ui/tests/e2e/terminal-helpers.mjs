// Shared steps of the terminal browser tests: loopback TCP devices, the
// clicks that open a TCP-C connection to them, and what the page shows.
import net from 'node:net';
import { waitUntil } from './lib/wait.mjs';

export { waitUntil };

/**
 * A TCP device on 127.0.0.1: records what it receives, optionally echoes it,
 * and can write to the connected client.
 */
export async function startDevice({ echo = false } = {}) {
  const received = [];
  const sockets = new Set();
  let onConnect = () => undefined;
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('data', (chunk) => {
      received.push(...chunk);
      if (echo) socket.write(chunk);
    });
    socket.on('error', () => undefined);
    socket.on('close', () => sockets.delete(socket));
    onConnect(socket);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  return {
    port,
    received,
    write: (data) => {
      for (const s of sockets) s.write(data);
    },
    connected: () =>
      sockets.size > 0
        ? Promise.resolve()
        : new Promise((resolve) => {
            onConnect = () => resolve();
          }),
    sockets,
    close: () =>
      new Promise((resolve) => {
        for (const s of sockets) s.destroy();
        server.close(() => resolve());
      }),
  };
}

/**
 * Runs `body(dev)` with a device from `startDevice(options)` and closes the
 * device whatever happens: `withDevice(body)` or `withDevice(options, body)`.
 */
export async function withDevice(...args) {
  const [options, body] = args.length === 1 ? [{}, args[0]] : args;
  const dev = await startDevice(options);
  try {
    return await body(dev);
  } finally {
    await dev.close();
  }
}

async function setCheck(page, id, on) {
  const box = page.getByTestId(id);
  if ((await box.isChecked()) !== on) await box.click();
}

async function setField(page, id, value) {
  const field = page.getByTestId(id);
  await field.fill(value);
  await field.dispatchEvent('change');
}

/**
 * Puts the receive and send settings to their defaults: they are stored, and
 * the core's settings backup can carry them from one test's page to the next.
 */
export async function resetTerminalSettings(page) {
  await setCheck(page, 'hex-display', false);
  await setCheck(page, 'show-timestamp', false);
  await setCheck(page, 'auto-frame', true);
  await page.getByTestId('frame-mode').selectOption('timeout');
  await setField(page, 'frame-timeout', '100');
  await setCheck(page, 'hex-send', false);
  await setCheck(page, 'add-checksum', false);
  await page.getByTestId('checksum-type').selectOption('sum');
  await setCheck(page, 'append-newline', false);
  await page.getByTestId('newline-type').selectOption('crlf');
  await setCheck(page, 'echo-tx', true);
  await setField(page, 'auto-interval', '1000');
  if ((await page.getByTestId('encoding-button').textContent()) !== 'UTF-8') {
    await page.getByTestId('encoding-button').click();
    await page.locator('[data-testid="encoding-menu"] [data-encoding="utf-8"]').click();
  }
}

/** Opens the page with default terminal settings. */
export async function openPage(t) {
  await t.open();
  await t.page.getByTestId('open-button').waitFor({ timeout: 15000 });
  await resetTerminalSettings(t.page);
}

/** Stores `lang` ('zh' or 'en') as the page's language and reloads. */
export async function useLanguage(page, lang) {
  await page.evaluate((l) => {
    localStorage.setItem('serialLang', l);
    const key = 'serial.preferences.v2';
    const prefs = JSON.parse(localStorage.getItem(key) ?? '{}');
    prefs.language = l;
    localStorage.setItem(key, JSON.stringify(prefs));
  }, lang);
  await page.reload();
  await page.getByTestId('open-button').waitFor({ timeout: 15000 });
}

export async function selectEntry(page, value) {
  await page.getByTestId('port-combo').click();
  await page.locator(`[data-testid="port-menu"] [data-value="${value}"]`).click();
}

/** Selects TCP-C, fills 127.0.0.1 and the port, and opens. */
export async function openTcpClient(page, port, { expectOpen = true } = {}) {
  await selectEntry(page, 'TCP-C');
  await page.getByTestId('net-ip').fill('127.0.0.1');
  await page.getByTestId('net-port').fill(String(port));
  await page.getByTestId('open-button').click();
  if (expectOpen)
    await page
      .getByTestId('open-button')
      .filter({ hasText: /关闭|Close/ })
      .waitFor({ timeout: 15000 });
}

/** Opens a TCP-C connection to the device and waits until the device has it. */
export async function connectDevice(page, dev) {
  await openTcpClient(page, dev.port);
  await dev.connected();
}

/** Opens the page with default terminal settings, connected to the device. */
export async function openConnected(t, dev) {
  await openPage(t);
  await connectDevice(t.page, dev);
}

export const viewText = (page) => page.getByTestId('receive-view').textContent();

/** Waits until the receive view holds `text` (a string), or matches it (a RegExp). */
export function waitForView(page, text, ms = 15000, what = String(text)) {
  const holds = typeof text === 'string' ? (s) => s.includes(text) : (s) => text.test(s);
  return waitUntil(async () => holds(await viewText(page)), ms, what);
}

/** Records the page's long tasks from now on: `clear()` starts over, `read()` gives their durations (ms). */
export async function watchLongTasks(page) {
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longTasks.push(e.duration);
    }).observe({ type: 'longtask', buffered: true });
  });
  return {
    clear: () => page.evaluate(() => (window.__longTasks.length = 0)),
    read: () => page.evaluate(() => window.__longTasks),
  };
}

/** "tasks over 50 ms: N (longest M ms)" about long-task durations, for a test's log. */
export const longTaskSummary = (durations) =>
  `tasks over 50 ms: ${durations.filter((d) => d > 50).length} (longest ${Math.round(Math.max(0, ...durations))} ms)`;

/**
 * Writes numbered text lines to the device at about 1 MB/s (100 lines of 100
 * bytes every 10 ms) until `stop()`; `count` lines so far, `lastLine` the
 * start of the newest ("line 00001234").
 */
export function streamLines(dev) {
  let n = 0;
  let timer = setInterval(() => {
    let chunk = '';
    for (let i = 0; i < 100; i++) chunk += `line ${String(n++).padStart(8, '0')} ${'x'.repeat(80)}\r\n`;
    dev.write(chunk);
  }, 10);
  return {
    stop() {
      clearInterval(timer);
      timer = null;
    },
    get count() {
      return n;
    },
    get lastLine() {
      return `line ${String(n - 1).padStart(8, '0')}`;
    },
  };
}
