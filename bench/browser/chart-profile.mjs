// Where the chart page's main thread spends its time in follow mode at
// channels x rate of JustFloat: page metrics, main-thread trace events (self
// time by name) and a CPU profile summed by function (self time), plus the
// page's view requests (count, answer size) seen on its WebSocket.
//   node chart-profile.mjs [--hz 100000] [--channels 8] [--seconds 6] [--trace]
import { drainProbe } from "./lib/probe.mjs";
import { option, programs } from "./lib/options.mjs";
import { startOurs } from "./lib/sides.mjs";
import { openTidewireChart } from "./chart.mjs";
import { percentile, fmt } from "./lib/stats.mjs";

const { tidewireBin, simBin } = programs();
const hz = Number(option("hz", "100000"));
const channels = Number(option("channels", "8"));
const seconds = Number(option("seconds", "6"));

const run = await startOurs({
  tidewireBin,
  simBin,
  simArgs: [
    "--format",
    "justfloat",
    "--channels",
    String(channels),
    "--rate",
    String(hz),
  ],
});
const { sim, serve, sub } = run;
try {
  // Count the page's own traffic: view answers and data events.
  const traffic = { views: 0, viewBytes: 0, data: 0, dataBytes: 0, other: 0 };
  // Round trips of view requests as the browser's network layer sees them.
  const asked = new Map();
  const trips = [];
  sub.page.on("websocket", (ws) => {
    ws.on("framesent", ({ payload }) => {
      const m =
        typeof payload === "string" &&
        /^\{"id":(\d+),"cmd":"wave_view"/.exec(payload);
      if (m) asked.set(m[1], performance.now());
    });
    ws.on("framereceived", ({ payload }) => {
      const m = typeof payload === "string" && /^\{"id":(\d+),/.exec(payload);
      if (m && asked.has(m[1])) {
        trips.push(performance.now() - asked.get(m[1]));
        asked.delete(m[1]);
      }
    });
    ws.on("framereceived", ({ payload }) => {
      const text = typeof payload === "string" ? payload : "";
      const n =
        typeof payload === "string" ? payload.length : payload.byteLength;
      if (text.includes('"traces"')) {
        traffic.views++;
        traffic.viewBytes += n;
      } else if (text.startsWith('{"event":"serial:data"')) {
        traffic.data++;
        traffic.dataBytes += n;
      } else traffic.other++;
    });
  });
  await openTidewireChart(sub, serve, sim.port);
  await new Promise((r) => setTimeout(r, 3000));
  await sub.page.evaluate(drainProbe);
  for (const k of Object.keys(traffic)) traffic[k] = 0;
  trips.length = 0;
  await sub.cdp.send("Profiler.enable");
  await sub.cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  const metrics = async () =>
    Object.fromEntries(
      (await sub.cdp.send("Performance.getMetrics")).metrics.map((m) => [
        m.name,
        m.value,
      ]),
    );
  const before = await metrics();
  await sub.cdp.send("Profiler.start");
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const { profile } = await sub.cdp.send("Profiler.stop");
  const after = await metrics();
  const probe = await sub.page.evaluate(drainProbe);
  console.log(
    `redraws/s ${fmt(probe.redraws / seconds)}, frame p95 ${fmt(percentile(probe.frames, 95))} ms, long tasks ${probe.longTasks.length}; ` +
      `view answers/s ${fmt(traffic.views / seconds)} (${fmt(traffic.viewBytes / Math.max(1, traffic.views) / 1024)} KiB each), ` +
      `serial:data/s ${fmt(traffic.data / seconds)} (${fmt(traffic.dataBytes / seconds / 1e6)} MB/s), other messages ${traffic.other}`,
  );
  console.log(
    `view round trip (network side) p50 ${fmt(percentile(trips, 50))} ms, p95 ${fmt(percentile(trips, 95))} ms`,
  );
  const busy = [
    "TaskDuration",
    "ScriptDuration",
    "LayoutDuration",
    "RecalcStyleDuration",
    "TaskOtherDuration",
  ];
  console.log(
    "main thread over the window (s): " +
      busy
        .map(
          (k) =>
            `${k.replace("Duration", "")} ${(after[k] - before[k]).toFixed(2)}`,
        )
        .join(", "),
  );
  if (process.argv.includes("--trace")) {
    await sub.browser.startTracing(sub.page, {
      categories: [
        "toplevel",
        "devtools.timeline",
        "disabled-by-default-devtools.timeline",
        "blink",
        "v8",
        "cc",
        "skia",
      ],
    });
    await new Promise((r) => setTimeout(r, 3000));
    const events = JSON.parse(
      (await sub.browser.stopTracing()).toString(),
    ).traceEvents;
    const main = events.find(
      (e) => e.name === "thread_name" && e.args?.name === "CrRendererMain",
    );
    const mine = events
      .filter(
        (e) => e.ph === "X" && main && e.tid === main.tid && e.pid === main.pid,
      )
      .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const sums = new Map();
    const stack = [];
    for (const e of mine) {
      while (
        stack.length &&
        stack[stack.length - 1].ts + stack[stack.length - 1].dur <= e.ts
      )
        stack.pop();
      const parent = stack[stack.length - 1];
      if (parent)
        sums.set(
          parent.name,
          (sums.get(parent.name) ?? 0) - (e.dur ?? 0) / 1000,
        );
      sums.set(e.name, (sums.get(e.name) ?? 0) + (e.dur ?? 0) / 1000);
      stack.push(e);
    }
    // Whole tasks by where they were posted from.
    const tasks = new Map();
    for (const e of mine) {
      if (e.name !== "ThreadControllerImpl::RunTask" && e.name !== "RunTask")
        continue;
      const key = `${e.name} ${e.args?.src_func ?? e.args?.src ?? ""} ${e.args?.src_file ?? ""}`;
      tasks.set(key, (tasks.get(key) ?? 0) + (e.dur ?? 0) / 1000);
    }
    console.log("main-thread tasks over 3 s by origin (ms):");
    for (const [k, ms] of [...tasks.entries()]
      .sort((a, b) => b[1] - a[1])
      .slice(0, 15))
      console.log(`${ms.toFixed(0).padStart(7)} ms  ${k}`);
    console.log("main-thread trace events over 3 s (self ms):");
    for (const [k, ms] of [...sums.entries()]
      .sort((a, b) => b[1] - a[1])
      .slice(0, 25))
      console.log(`${ms.toFixed(0).padStart(7)} ms  ${k}`);
  }
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  const dt = profile.timeDeltas;
  for (let i = 0; i < profile.samples.length; i++) {
    const f = byId.get(profile.samples[i]).callFrame;
    const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
  }
  // Lines of the busiest script functions (sample counts), with --lines.
  if (process.argv.includes("--lines")) {
    const lines = new Map();
    for (const n of profile.nodes) {
      const f = n.callFrame;
      if (!f.url || !n.positionTicks) continue;
      for (const t of n.positionTicks) {
        const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${t.line}`;
        lines.set(key, (lines.get(key) ?? 0) + t.ticks);
      }
    }
    console.log("busiest script lines (samples):");
    for (const [k, n] of [...lines.entries()]
      .sort((a, b) => b[1] - a[1])
      .slice(0, 15))
      console.log(`${String(n).padStart(7)}  ${k}`);
  }
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  console.log(
    `self time over ${seconds} s (total sampled ${total.toFixed(0)} ms)`,
  );
  for (const [k, ms] of [...self.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 30)) {
    console.log(
      `${ms.toFixed(0).padStart(7)} ms ${((ms / total) * 100).toFixed(1).padStart(5)} %  ${k}`,
    );
  }
} finally {
  await run.close();
}
