// The chart tab in follow mode at channels x rate of JustFloat frames beside
// uPlot fed the same stream: both read one simulator at the same time (Tidewire
// through the core's TCP-C connection, uPlot through a WebSocket relay of its
// own TCP connection that the page parses into typed arrays).
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import WebSocket from 'ws';
import { skipWelcome } from '../../ui/tests/e2e/lib/browser.mjs';
import { pageRendererPid } from './lib/browser.mjs';
import { drainProbe, installProbe } from './lib/probe.mjs';
import { processStats } from './lib/procs.mjs';
import { startSides } from './lib/sides.mjs';
import { fmt, max, percentile, printTable, ratio } from './lib/stats.mjs';

const require = createRequire(import.meta.url);
const uplotDir = dirname(require.resolve('uplot/package.json'));
const CONFIG = { baudRate: 115200, dataBits: 8, stopBits: 1, parity: 'none', rtscts: false, xonxoff: false };

function call(serve, cmd, args) {
  const u = new URL(serve.url);
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://127.0.0.1:${u.port}/ipc?token=${u.searchParams.get('token')}`, { origin: u.origin });
    ws.onopen = () => ws.send(JSON.stringify({ id: 1, cmd, args }));
    ws.onmessage = (ev) => {
      const msg = JSON.parse(ev.data);
      if (msg.id !== 1) return;
      ws.close();
      if ('err' in msg) reject(new Error(JSON.stringify(msg.err)));
      else resolve(msg.ok);
    };
    ws.onerror = () => reject(new Error(`${cmd}: websocket failed`));
  });
}

async function openUplot(sub, relayPort, channels, windowSamples) {
  await sub.page.setContent('<!doctype html><html><body style="margin:0"><div id="c"></div></body></html>');
  await sub.page.evaluate(installProbe);
  await sub.page.addStyleTag({ path: join(uplotDir, 'dist', 'uPlot.min.css') });
  await sub.page.addScriptTag({ path: join(uplotDir, 'dist', 'uPlot.iife.min.js') });
  await sub.page.evaluate(
    ({ port, channels, windowSamples }) => {
      const frameBytes = channels * 4 + 4;
      const x = new Float64Array(windowSamples);
      const ys = Array.from({ length: channels }, () => new Float64Array(windowSamples));
      let count = 0;
      let carry = new Uint8Array(0);
      const series = [{}, ...ys.map((_, i) => ({ stroke: `hsl(${(i * 45) % 360} 70% 45%)`, width: 1 }))];
      const plot = new window.uPlot({ width: 988, height: 663, series, scales: { x: { time: false } } }, [x, ...ys], document.getElementById('c'));
      // The newest window, oldest first, copied out of a ring at each frame.
      const draw = () => {
        const n = Math.min(count, windowSamples);
        const start = count - n;
        const ox = new Float64Array(n);
        const oy = ys.map(() => new Float64Array(n));
        for (let i = 0; i < n; i++) {
          const at = (start + i) % windowSamples;
          ox[i] = start + i;
          for (let c = 0; c < channels; c++) oy[c][i] = ys[c][at];
        }
        plot.setData([ox, ...oy]);
        requestAnimationFrame(draw);
      };
      requestAnimationFrame(draw);
      const ws = new WebSocket(`ws://127.0.0.1:${port}`);
      ws.binaryType = 'arraybuffer';
      ws.onmessage = (ev) => {
        const chunk = new Uint8Array(ev.data);
        const bytes = new Uint8Array(carry.length + chunk.length);
        bytes.set(carry);
        bytes.set(chunk, carry.length);
        const view = new DataView(bytes.buffer);
        let at = 0;
        for (; at + frameBytes <= bytes.length; at += frameBytes) {
          const slot = count % windowSamples;
          x[slot] = count;
          for (let c = 0; c < channels; c++) ys[c][slot] = view.getFloat32(at + c * 4, true);
          count++;
        }
        carry = bytes.slice(at);
      };
    },
    { port: relayPort, channels, windowSamples },
  );
}

export async function openTidewireChart(sub, serve, simPort) {
  await sub.page.addInitScript(installProbe);
  await skipWelcome(sub.page);
  await sub.page.goto(serve.url);
  await sub.page.click('[data-testid="tab-chart"]', { timeout: 30000 });
  await sub.page.waitForSelector('[data-testid="chart-surface"]');
  await call(serve, 'serial_open', { path: `TCP-C:127.0.0.1:${simPort}`, config: CONFIG });
}

/** Runs both pages for `seconds`; prints a table and returns both summaries. */
export async function runChart({ tidewireBin, simBin, channels, hz, seconds, windowSamples, log = console.log }) {
  log(`chart: ${channels} channels x ${hz} Hz JustFloat, ${seconds} s, uPlot window ${windowSamples} samples`);
  const sides = await startSides({ tidewireBin, simBin, simArgs: ['--format', 'justfloat', '--channels', String(channels), '--rate', String(hz)] });
  const { sim, serve, relay, ours, theirs } = sides;
  try {
    await Promise.all([openTidewireChart(ours, serve, sim.port), openUplot(theirs, relay.port, channels, windowSamples)]);
    await new Promise((r) => setTimeout(r, 3000));
    const subs = [ours, theirs];
    for (const sub of subs) {
      sub.renderer = await pageRendererPid(sub.browserCdp);
      sub.cpu0 = processStats(sub.renderer)?.cpuS ?? NaN;
      await sub.page.evaluate(drainProbe);
    }
    const serveCpu0 = processStats(serve.proc.pid)?.cpuS ?? NaN;
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const out = [];
    for (const sub of subs) {
      const p = await sub.page.evaluate(drainProbe);
      const cpu = ((processStats(sub.renderer)?.cpuS ?? NaN) - sub.cpu0) / seconds;
      out.push({
        redraws: p.redraws / seconds,
        frameP95: percentile(p.frames, 95),
        longTasks: p.longTasks.length,
        longest: max(p.longTasks.map((x) => x.ms)),
        cpu: cpu * 100,
      });
    }
    const serveCpu = (((processStats(serve.proc.pid)?.cpuS ?? NaN) - serveCpu0) / seconds) * 100;
    const [a, b] = out;
    printTable(`Chart, ${channels} x ${hz} Hz, follow mode, ${seconds} s`, ['Figure', 'Tidewire', 'uPlot', 'ratio'], [
      ['redraws per second', fmt(a.redraws), fmt(b.redraws), ratio(a.redraws, b.redraws)],
      ['frame time p95 (ms)', fmt(a.frameP95), fmt(b.frameP95), ratio(a.frameP95, b.frameP95)],
      ['long tasks (count)', a.longTasks, b.longTasks, '-'],
      ['longest task (ms)', fmt(a.longest), fmt(b.longest), ratio(a.longest, b.longest)],
      ['renderer CPU (% of a core)', fmt(a.cpu, 0), fmt(b.cpu, 0), ratio(a.cpu, b.cpu)],
      ['tidewire serve CPU (% of a core)', fmt(serveCpu, 0), '-', '-'],
    ]);
    return { ours: a, theirs: b };
  } finally {
    await sides.close();
  }
}
