// Where the receive page's main thread spends its time at a rate of text
// lines: a CPU profile of the page, summed by function (self time).
//   node profile.mjs [--mbps 2] [--seconds 10] [--tidewire PATH] [--sim PATH]
import { option, programs } from './lib/options.mjs';
import { startOurs } from './lib/sides.mjs';
import { lineSize, openTidewire } from './receive.mjs';

const { tidewireBin, simBin } = programs();
const mbps = Number(option('mbps', '2'));
const seconds = Number(option('seconds', '10'));

const size = await lineSize(simBin);
const run = await startOurs({ tidewireBin, simBin, simArgs: ['--format', 'text', '--channels', '4', '--rate', String(Math.round((mbps * 1e6) / size))] });
const { sim, serve, sub } = run;
try {
  await openTidewire(sub, serve.url, sim.port);
  await new Promise((r) => setTimeout(r, 3000));
  await sub.cdp.send('Profiler.enable');
  await sub.cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  const metrics = async () => Object.fromEntries((await sub.cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = await metrics();
  await sub.cdp.send('Profiler.start');
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const { profile } = await sub.cdp.send('Profiler.stop');
  const after = await metrics();
  const busy = ['TaskDuration', 'ScriptDuration', 'LayoutDuration', 'RecalcStyleDuration', 'TaskOtherDuration'];
  console.log('main thread over the window (s): ' + busy.map((k) => `${k.replace('Duration', '')} ${(after[k] - before[k]).toFixed(2)}`).join(', '));
  console.log(`layouts ${after.LayoutCount - before.LayoutCount}, style recalcs ${after.RecalcStyleCount - before.RecalcStyleCount}, nodes ${after.Nodes}, JS heap ${(after.JSHeapUsedSize / 1048576).toFixed(1)} MB`);
  if (process.argv.includes('--trace')) {
    await sub.browser.startTracing(sub.page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'v8'] });
    await new Promise((r) => setTimeout(r, 3000));
    const events = JSON.parse((await sub.browser.stopTracing()).toString()).traceEvents;
    const main = events.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
    // Self time per event name: nested events are subtracted from their parent.
    const mine = events.filter((e) => e.ph === 'X' && main && e.tid === main.tid && e.pid === main.pid).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const sums = new Map();
    const stack = [];
    for (const e of mine) {
      while (stack.length && stack[stack.length - 1].ts + stack[stack.length - 1].dur <= e.ts) stack.pop();
      const parent = stack[stack.length - 1];
      if (parent) sums.set(parent.name, (sums.get(parent.name) ?? 0) - (e.dur ?? 0) / 1000);
      sums.set(e.name, (sums.get(e.name) ?? 0) + (e.dur ?? 0) / 1000);
      stack.push(e);
    }
    console.log('main-thread trace events over 3 s (self ms):');
    for (const [k, ms] of [...sums.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`${ms.toFixed(0).padStart(7)} ms  ${k}`);
    // The tasks over 50 ms and what their time went to (self ms per event name).
    const tasks = mine.filter((e) => e.name === 'RunTask' && e.dur > 50000);
    console.log(`tasks over 50 ms in those 3 s: ${tasks.length}`);
    for (const task of tasks.sort((a, b) => b.dur - a.dur).slice(0, 5)) {
      const inner = mine.filter((e) => e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur);
      const own = new Map();
      const st = [];
      for (const e of inner) {
        while (st.length && st[st.length - 1].ts + st[st.length - 1].dur <= e.ts) st.pop();
        const parent = st[st.length - 1];
        if (parent) own.set(parent.name, (own.get(parent.name) ?? 0) - e.dur / 1000);
        own.set(e.name, (own.get(e.name) ?? 0) + e.dur / 1000);
        st.push(e);
      }
      const top = [...own.entries()].sort((a, b) => b[1] - a[1]).slice(0, 6);
      console.log(`  ${(task.dur / 1000).toFixed(0)} ms: ` + top.map(([k, ms]) => `${k} ${ms.toFixed(0)}`).join(', '));
    }
  }
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  const dt = profile.timeDeltas;
  for (let i = 0; i < profile.samples.length; i++) {
    const n = byId.get(profile.samples[i]);
    const f = n.callFrame;
    const key = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
  }
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  console.log(`self time over ${seconds} s at ${mbps} MB/s (total sampled ${total.toFixed(0)} ms)`);
  for (const [k, ms] of [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 30)) {
    console.log(`${ms.toFixed(0).padStart(7)} ms ${((ms / total) * 100).toFixed(1).padStart(5)} %  ${k}`);
  }
} finally {
  await run.close();
}
