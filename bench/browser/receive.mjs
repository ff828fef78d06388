// The receive view at a given rate of text lines beside xterm.js fed the same
// stream: both read one simulator (Tidewire over TCP-C, xterm.js through a
// WebSocket relay of its own TCP connection) at the same time.
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { skipWelcome } from '../../ui/tests/e2e/lib/browser.mjs';
import { openTcpClient } from '../../ui/tests/e2e/terminal-helpers.mjs';
import { pageMetrics, pageRendererPid } from './lib/browser.mjs';
import { drainProbe, installProbe } from './lib/probe.mjs';
import { processStats, readFromSim, startSim } from './lib/procs.mjs';
import { startSides } from './lib/sides.mjs';
import { fmt, max, percentile, printTable, ratio } from './lib/stats.mjs';

const require = createRequire(import.meta.url);
const xtermDir = dirname(require.resolve('@xterm/xterm/package.json'));

/** Mean text line size of the simulator's text stream (4 channels). */
export async function lineSize(simBin) {
  const sim = await startSim(simBin, ['--format', 'text', '--channels', '4', '--rate', '0']);
  try {
    const data = await readFromSim(sim.port, 256 * 1024);
    const lines = data.toString('latin1').split('\n').length - 1;
    return data.length / lines;
  } finally {
    await sim.close();
  }
}

async function openXterm(sub, relayPort, scrollback) {
  await sub.page.setContent('<!doctype html><html><body style="margin:0;background:#1e1e1e"><div id="t" style="width:1380px;height:880px"></div></body></html>');
  await sub.page.evaluate(installProbe);
  await sub.page.addStyleTag({ path: join(xtermDir, 'css', 'xterm.css') });
  await sub.page.addScriptTag({ path: join(xtermDir, 'lib', 'xterm.js') });
  await sub.page.evaluate(
    ({ port, scrollback }) => {
      const term = new window.Terminal({ scrollback, convertEol: true, fontSize: 12 });
      term.open(document.getElementById('t'));
      const ws = new WebSocket(`ws://127.0.0.1:${port}`);
      ws.binaryType = 'arraybuffer';
      ws.onmessage = (ev) => term.write(new Uint8Array(ev.data));
      window.__term = term;
    },
    { port: relayPort, scrollback },
  );
}

export async function openTidewire(sub, serveUrl, simPort) {
  await skipWelcome(sub.page);
  await sub.page.goto(serveUrl);
  await sub.page.getByTestId('open-button').waitFor({ timeout: 30000 });
  await openTcpClient(sub.page, simPort);
}

async function centre(page, selector) {
  const box = await page.locator(selector).first().boundingBox();
  return { x: box.x + box.width / 2, y: box.y + Math.min(box.height / 2, 200) };
}

async function sample(sub) {
  // Picked again each time: the page's renderer is the busiest one once the page has run a while.
  sub.renderer = await pageRendererPid(sub.browserCdp);
  return sub.renderer ? processStats(sub.renderer) : null;
}

function summarise(samples, memory, seconds) {
  const frames = samples.flatMap((s) => s.frames);
  const tasks = samples.flatMap((s) => s.longTasks);
  const clicks = samples.flatMap((s) => s.clicks);
  const afterFirstMinute = memory.filter((m) => m.t >= Math.min(60, seconds / 2));
  const first = afterFirstMinute[0];
  const last = memory[memory.length - 1];
  const growth = first && last && last.t > first.t ? ((last.rssMb - first.rssMb) / (last.t - first.t)) * 60 : NaN;
  const same = memory.filter((m) => m.pid === last?.pid);
  const cpu = same.length > 1 ? (last.cpuS - same[0].cpuS) / (last.t - same[0].t) : NaN;
  return {
    longTasks: tasks.length,
    longestTask: max(tasks.map((x) => x.ms)),
    clickMax: max(clicks),
    clickP95: percentile(clicks, 95),
    clicks: clicks.length,
    frameP95: percentile(frames, 95),
    rssEnd: last?.rssMb ?? NaN,
    rssPeak: max(memory.map((m) => m.rssMb)),
    growthPerMin: growth,
    cpu: cpu * 100,
    heapEnd: last?.heapMb ?? NaN,
    nodesEnd: last?.nodes ?? NaN,
  };
}

/**
 * Runs both pages for `seconds` at `mbps` MB/s of text lines; prints a table
 * and returns both summaries.
 */
export async function runReceive({ tidewireBin, simBin, mbps, seconds, log = console.log }) {
  const size = await lineSize(simBin);
  const rate = Math.round((mbps * 1e6) / size);
  log(`receive view: ${mbps} MB/s = ${rate} lines/s of ~${size.toFixed(1)} B, ${seconds} s`);
  const sides = await startSides({ tidewireBin, simBin, simArgs: ['--format', 'text', '--channels', '4', '--rate', String(rate)] });
  const { sim, serve, relay, ours, theirs } = sides;
  const series = { ours: [], theirs: [] };
  const probes = { ours: [], theirs: [] };
  try {
    // Same history for both: the receive view keeps 200000 characters, about this many lines.
    const scrollback = Math.round(200000 / size);
    await Promise.all([openTidewire(ours, serve.url, sim.port), openXterm(theirs, relay.port, scrollback)]);
    const targets = { ours: await centre(ours.page, '[data-testid="receive-view"]'), theirs: await centre(theirs.page, '#t') };
    for (const key of ['ours', 'theirs']) await { ours, theirs }[key].page.evaluate(drainProbe);
    const start = Date.now();
    let nextSample = 0;
    while (Date.now() - start < seconds * 1000) {
      const t = (Date.now() - start) / 1000;
      for (const [key, sub] of [['ours', ours], ['theirs', theirs]]) {
        sub.page.mouse.click(targets[key].x, targets[key].y).catch(() => undefined);
      }
      if (t >= nextSample) {
        nextSample += 5;
        for (const [key, sub] of [['ours', ours], ['theirs', theirs]]) {
          const stats = await sample(sub);
          const m = await pageMetrics(sub.cdp).catch(() => ({ heapMb: NaN, nodes: NaN }));
          if (stats) series[key].push({ t, pid: sub.renderer, ...stats, ...m });
          probes[key].push(await sub.page.evaluate(drainProbe));
        }
      }
      await new Promise((r) => setTimeout(r, 1000));
    }
    for (const [key, sub] of [['ours', ours], ['theirs', theirs]]) probes[key].push(await sub.page.evaluate(drainProbe));
    const rx = Number((await ours.page.getByTestId('count-rx').locator('b').first().textContent()) ?? 0);
    const a = summarise(probes.ours, series.ours, seconds);
    const b = summarise(probes.theirs, series.theirs, seconds);
    printTable(`Receive view at ${mbps} MB/s of text lines, ${seconds} s (Tidewire counted ${fmt(rx / 1e6 / seconds, 2)} MB/s; relay ${fmt(relay.bytes() / 1e6 / seconds, 2)} MB/s)`, ['Figure', 'Tidewire', 'xterm.js', 'ratio'], [
      ['long tasks (count)', a.longTasks, b.longTasks, '-'],
      ['longest task (ms)', fmt(a.longestTask), fmt(b.longestTask), ratio(a.longestTask, b.longestTask)],
      [`click to next frame, max of ${a.clicks}/${b.clicks} (ms)`, fmt(a.clickMax), fmt(b.clickMax), ratio(a.clickMax, b.clickMax)],
      ['click to next frame, p95 (ms)', fmt(a.clickP95), fmt(b.clickP95), ratio(a.clickP95, b.clickP95)],
      ['frame time p95 (ms)', fmt(a.frameP95), fmt(b.frameP95), ratio(a.frameP95, b.frameP95)],
      ['renderer CPU (% of a core)', fmt(a.cpu, 0), fmt(b.cpu, 0), ratio(a.cpu, b.cpu)],
      ['renderer RSS at end (MB)', fmt(a.rssEnd, 0), fmt(b.rssEnd, 0), ratio(a.rssEnd, b.rssEnd)],
      ['renderer RSS peak (MB)', fmt(a.rssPeak, 0), fmt(b.rssPeak, 0), ratio(a.rssPeak, b.rssPeak)],
      ['RSS growth after the first minute (MB/min)', fmt(a.growthPerMin), fmt(b.growthPerMin), '-'],
      ['JS heap at end (MB)', fmt(a.heapEnd), fmt(b.heapEnd), ratio(a.heapEnd, b.heapEnd)],
      ['DOM nodes at end', a.nodesEnd, b.nodesEnd, ratio(a.nodesEnd, b.nodesEnd)],
    ]);
    log('\nrenderer RSS over time (s: Tidewire / xterm.js MB): ' + series.ours.map((m, i) => `${Math.round(m.t)}: ${fmt(m.rssMb, 0)}/${fmt(series.theirs[i]?.rssMb, 0)}`).join(', '));
    return { ours: a, theirs: b };
  } finally {
    await sides.close();
  }
}
