// Chart redraw benchmark: the chart tab of `tidewire serve` in headless
// Chromium (software drawing) following an 8-channel JustFloat stream from
// tidewire-sim, and, in the same run, uPlot fed the same sample rate in a
// page of its own with the same canvas size and window (the newest 500
// samples per channel). Prints redraws per second, the page's p95 frame
// interval, long tasks, and the renderer's busy share (CDP TaskDuration).
//
//   node bench/chart/chart-bench.mjs [--rates 10000,100000] [--seconds 10] [--uplot PATH/uPlot.iife.min.js]
//
// Programs: build/shell/tidewire and build/tools/sim/tidewire-sim (override
// with TIDEWIRE_BIN, TIDEWIRE_SIM). uPlot is not a dependency of the project:
// without --uplot (or UPLOT) only the chart is measured.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(join(root, 'ui', 'package.json'));
const { chromium } = require('playwright-core');
const WebSocket = require('ws');

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const rates = arg('rates', '10000,100000').split(',').map(Number);
const seconds = Number(arg('seconds', '10'));
const uplotPath = arg('uplot', process.env.UPLOT ?? '');
const bin = process.env.TIDEWIRE_BIN ?? join(root, 'build/shell/tidewire');
const simBin = process.env.TIDEWIRE_SIM ?? join(root, 'build/tools/sim/tidewire-sim');
const CHANNELS = 8;
const SPAN = 500;
// Viewport giving a chart canvas of about 988 x 663 with the side panel hidden.
const VIEWPORT = { width: 1000, height: 800 };

function start(file, args, env = {}) {
  const proc = spawn(file, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  for (const s of [proc.stdout, proc.stderr]) {
    s.setEncoding('utf8');
    s.on('data', (c) => lines.push(...c.split('\n')));
  }
  const wait = (re, ms = 15000) =>
    new Promise((resolve, reject) => {
      const t0 = Date.now();
      const look = () => {
        const hit = lines.find((l) => re.test(l));
        if (hit) return resolve(hit);
        if (Date.now() - t0 > ms) return reject(new Error(`timed out waiting for ${re}: ${lines.slice(-3).join('|')}`));
        setTimeout(look, 20);
      };
      look();
    });
  return { proc, wait };
}

function call(url, cmd, args = {}) {
  const u = new URL(url);
  const ws = new WebSocket(`ws://${u.host}/ipc?token=${u.searchParams.get('token')}`, { origin: u.origin });
  return new Promise((resolve, reject) => {
    ws.on('open', () => ws.send(JSON.stringify({ id: 1, cmd, args })));
    ws.on('message', (m) => {
      const msg = JSON.parse(String(m));
      if (msg.id !== 1) return;
      ws.close();
      if ('err' in msg) reject(new Error(JSON.stringify(msg.err)));
      else resolve(msg.ok);
    });
    ws.on('error', reject);
  });
}

// Counts redraws (one clearRect per chart draw on the biggest canvas), frame
// intervals and long tasks in the page.
const PROBE = () => {
  const w = window;
  w.__bench = { draws: 0, frames: [], long: [] };
  const clear = CanvasRenderingContext2D.prototype.clearRect;
  CanvasRenderingContext2D.prototype.clearRect = function (...a) {
    if (this.canvas.width * this.canvas.height > 300000) w.__bench.draws++;
    return clear.apply(this, a);
  };
  let last = 0;
  const tick = (t) => {
    if (last) w.__bench.frames.push(t - last);
    last = t;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  new PerformanceObserver((l) => {
    for (const e of l.getEntries()) w.__bench.long.push(e.duration);
  }).observe({ entryTypes: ['longtask'] });
};

async function measure(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  await page.evaluate(() => {
    window.__bench.draws = 0;
    window.__bench.frames = [];
    window.__bench.long = [];
  });
  const m0 = await metric();
  const t0 = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const m1 = await metric();
  const wall = (Date.now() - t0) / 1000;
  const b = await page.evaluate(() => window.__bench);
  const frames = [...b.frames].sort((x, y) => x - y);
  return {
    redraws: b.draws / wall,
    p95: frames.length ? frames[Math.floor(frames.length * 0.95)] : NaN,
    longTasks: b.long.length,
    longest: b.long.length ? Math.max(...b.long) : 0,
    busy: (m1.TaskDuration - m0.TaskDuration) / wall,
  };
}

async function chartRun(browser, rate) {
  const home = mkdtempSync(join(tmpdir(), 'tw-chart-bench-'));
  const env = { HOME: home, XDG_CONFIG_HOME: join(home, 'c'), XDG_STATE_HOME: join(home, 's'), XDG_DATA_HOME: join(home, 'd') };
  const sim = start(simBin, ['--tcp-server', '127.0.0.1:0', '--format', 'justfloat', '--channels', String(CHANNELS), '--rate', String(rate)]);
  const simPort = (await sim.wait(/listening on/)).match(/:(\d+)\s*$/)[1];
  const serve = start(bin, ['serve', '--host', '127.0.0.1', '--port', '0'], env);
  const url = (await serve.wait(/Tidewire serving /)).match(/(http:\S+)/)[1];
  const context = await browser.newContext({ viewport: VIEWPORT });
  const page = await context.newPage();
  try {
    await page.addInitScript(PROBE);
    await page.addInitScript(() => localStorage.setItem('serial.welcome.completed.v1', 'done'));
    await page.goto(url);
    await page.click('[data-testid="tab-chart"]');
    await page.waitForSelector('[data-testid="chart-surface"]');
    const toggle = page.locator('[data-testid="chart-port-toggle"]');
    if ((await toggle.getAttribute('aria-expanded')) === 'true') await toggle.click();
    await call(url, 'serial_open', {
      path: `TCP-C:127.0.0.1:${simPort}`,
      config: { baudRate: 115200, dataBits: 8, stopBits: 1, parity: 'none', rtscts: false, xonxoff: false },
    });
    await page.waitForTimeout(2000);
    const canvas = await page.locator('[data-testid="chart-canvas"]').evaluate((c) => [c.clientWidth, c.clientHeight]);
    return { canvas, ...(await measure(page)) };
  } finally {
    await context.close();
    serve.proc.kill('SIGTERM');
    sim.proc.kill('SIGTERM');
    rmSync(home, { recursive: true, force: true });
  }
}

async function uplotRun(browser, rate, canvas) {
  const context = await browser.newContext({ viewport: VIEWPORT });
  const page = await context.newPage();
  try {
    await page.setContent(`<html><body style="margin:0"><div id="p"></div></body></html>`);
    await page.evaluate(PROBE);
    await page.addScriptTag({ content: readFileSync(uplotPath, 'utf8') });
    await page.addStyleTag({ content: readFileSync(join(dirname(uplotPath), 'uPlot.min.css'), 'utf8') });
    await page.evaluate(
      ({ rate, canvas, CHANNELS, SPAN }) => {
        const xs = new Float64Array(SPAN);
        const ys = Array.from({ length: CHANNELS }, () => new Float64Array(SPAN));
        const series = [{}, ...ys.map((_, i) => ({ stroke: `hsl(${i * 45},70%,50%)`, width: 1.5 }))];
        const plot = new uPlot({ width: canvas[0], height: canvas[1], series, scales: { x: { time: false } }, legend: { show: false } }, [xs, ...ys], document.getElementById('p'));
        let n = 0;
        let t0 = performance.now();
        // The same samples per second as the device: generated per frame, the newest SPAN shown.
        const step = (t) => {
          const due = Math.floor(((t - t0) / 1000) * rate);
          const hold = new Float64Array(SPAN);
          for (; n < due; n++) {
            for (let c = 0; c < CHANNELS; c++) ys[c].copyWithin(0, 1), (ys[c][SPAN - 1] = Math.sin(n / 50 + c));
          }
          for (let i = 0; i < SPAN; i++) hold[i] = n - SPAN + i;
          plot.setData([hold, ...ys.map((y) => y.slice())]);
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      },
      { rate, canvas, CHANNELS, SPAN },
    );
    await page.waitForTimeout(2000);
    return measure(page);
  } finally {
    await context.close();
  }
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const fmt = (r) =>
  `${r.redraws.toFixed(1)} redraws/s, p95 frame ${r.p95.toFixed(1)} ms, ${r.longTasks} long tasks (longest ${r.longest.toFixed(0)} ms), renderer busy ${(r.busy * 100).toFixed(0)} %`;
try {
  for (const rate of rates) {
    const chart = await chartRun(browser, rate);
    console.log(`${CHANNELS} x ${rate} Hz  chart  (${chart.canvas.join(' x ')}): ${fmt(chart)}`);
    if (uplotPath && existsSync(uplotPath)) {
      const u = await uplotRun(browser, rate, chart.canvas);
      console.log(`${CHANNELS} x ${rate} Hz  uPlot: ${fmt(u)}`);
      console.log(`  ratios chart/uPlot: redraws ${(chart.redraws / u.redraws).toFixed(2)}, busy ${(chart.busy / u.busy).toFixed(2)}`);
    }
  }
} finally {
  await browser.close();
}
