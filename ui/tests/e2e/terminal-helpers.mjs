// Shared steps of the terminal browser tests: loopback TCP devices and the
// clicks that open a TCP-C connection to them.
import net from 'node:net';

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

export const viewText = (page) => page.getByTestId('receive-view').textContent();

/** Polls `check` until it returns true or the time runs out (generous by default). */
export async function waitUntil(check, ms = 15000, what = 'condition') {
  const end = Date.now() + ms;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
