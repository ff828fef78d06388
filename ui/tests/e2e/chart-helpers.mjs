// Shared steps of the chart's browser tests: JustFloat devices on loopback
// TCP, the chart tab on a fresh page, the core's connection to a device, and
// pixels of a colour on the chart's canvas.
import net from 'node:net';

/** Line settings for `serial_open` (a TCP-C path ignores them, the command wants them). */
export const SERIAL_CONFIG = { baudRate: 115200, dataBits: 8, stopBits: 1, parity: 'none', rtscts: false, xonxoff: false };

const TAIL = Buffer.from([0x00, 0x00, 0x80, 0x7f]);

/** One JustFloat frame: the values as little-endian floats, then the tail. */
export function justFloatFrame(values) {
  const f = Buffer.alloc(values.length * 4 + 4);
  values.forEach((v, i) => f.writeFloatLE(v, i * 4));
  TAIL.copy(f, values.length * 4);
  return f;
}

/**
 * A device on 127.0.0.1 that streams JustFloat frames to each connected
 * client: `framesPerTick` frames every 20 ms, frame n holding `values(n)`.
 * `send(values)` writes one more frame to every client.
 */
export function startJustFloatDevice({ values, framesPerTick }) {
  let n = 0;
  const sockets = new Set();
  const timers = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    const timer = setInterval(() => {
      const frames = [];
      for (let i = 0; i < framesPerTick; i++, n++) frames.push(justFloatFrame(values(n)));
      socket.write(Buffer.concat(frames));
    }, 20);
    timers.add(timer);
    socket.on('error', () => undefined);
    socket.on('close', () => {
      clearInterval(timer);
      timers.delete(timer);
      sockets.delete(socket);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () =>
      resolve({
        port: server.address().port,
        send: (frameValues) => {
          for (const s of sockets) s.write(justFloatFrame(frameValues));
        },
        close: () =>
          new Promise((done) => {
            for (const t of timers) clearInterval(t);
            for (const s of sockets) s.destroy();
            server.close(() => done());
            server.unref();
          }),
      }),
    );
  });
}

/** Opens the page with empty storage and shows the chart tab. */
export async function openChart(t) {
  await t.open();
  await t.page.evaluate(() => localStorage.clear());
  await t.page.reload();
  await t.page.waitForSelector('[data-testid="tab-chart"]');
  await t.page.click('[data-testid="tab-chart"]');
  await t.page.waitForSelector('[data-testid="chart-surface"]');
}

/** Opens the core's TCP-C connection to a device on 127.0.0.1 (no clicks). */
export function openCoreConnection(t, port) {
  return t.call('serial_open', { path: `TCP-C:127.0.0.1:${port}`, config: SERIAL_CONFIG });
}

/** Waits up to 20 s for channel 0 to hold `count` samples; the caller's checks tell if fewer came. */
export async function waitForSamples(t, count) {
  const deadline = Date.now() + 20000;
  while ((await t.call('wave_summary')).channels[0].end < count && Date.now() < deadline) await t.page.waitForTimeout(100);
}

/** Counts the chart canvas's device pixels within `tolerance` of the colour `hex` in each of R, G and B. */
export function canvasPixels(page, hex, tolerance) {
  return page.evaluate(
    ([hex, tolerance]) => {
      const c = document.querySelector('[data-testid="chart-canvas"]');
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
      let n = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (Math.abs(data[i] - r) < tolerance && Math.abs(data[i + 1] - g) < tolerance && Math.abs(data[i + 2] - b) < tolerance) n++;
      }
      return n;
    },
    [hex, tolerance],
  );
}
