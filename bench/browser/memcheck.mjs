// Renderer memory of the receive page over a run, with a forced garbage
// collection at the end: tells memory the page holds from garbage not yet
// collected.  node memcheck.mjs [--mbps 2] [--seconds 40] [--tidewire PATH]
import { pageMetrics, pageRendererPid } from "./lib/browser.mjs";
import { option, programs } from "./lib/options.mjs";
import { processStats } from "./lib/procs.mjs";
import { startOurs } from "./lib/sides.mjs";
import { lineSize, openTidewire } from "./receive.mjs";

const { tidewireBin, simBin } = programs();
const mbps = Number(option("mbps", "2"));
const seconds = Number(option("seconds", "40"));

const size = await lineSize(simBin);
const run = await startOurs({
  tidewireBin,
  simBin,
  simArgs: [
    "--format",
    "text",
    "--channels",
    "4",
    "--rate",
    String(Math.round((mbps * 1e6) / size)),
  ],
});
const { sim, serve, sub } = run;
const rss = async () => {
  const pid = await pageRendererPid(sub.browserCdp);
  const stats = pid ? await processStats(pid) : null;
  return stats ? stats.rssMb.toFixed(0) : "?";
};
try {
  await openTidewire(sub, serve.url, sim.port);
  const line = [];
  for (let t = 0; t <= seconds; t += 5) {
    const m = await pageMetrics(sub.cdp);
    line.push(`${t}s ${await rss()} MB (heap ${m.heapMb.toFixed(1)})`);
    await new Promise((r) => setTimeout(r, 5000));
  }
  console.log("renderer RSS: " + line.join(", "));
  await sub.cdp.send("HeapProfiler.collectGarbage");
  await new Promise((r) => setTimeout(r, 1000));
  console.log(`after a forced collection: ${await rss()} MB`);
  if (process.argv.includes("--dump")) {
    // Memory by allocator in the renderer (Chromium's memory-infra dump).
    const events = [];
    sub.browserCdp.on("Tracing.dataCollected", (e) => events.push(...e.value));
    const done = new Promise((r) =>
      sub.browserCdp.once("Tracing.tracingComplete", r),
    );
    await sub.browserCdp.send("Tracing.start", {
      traceConfig: {
        includedCategories: ["disabled-by-default-memory-infra"],
        memoryDumpConfig: { triggers: [] },
      },
    });
    await sub.browserCdp.send("Tracing.requestMemoryDump", {
      deterministic: true,
      levelOfDetail: "detailed",
    });
    await sub.browserCdp.send("Tracing.end");
    await done;
    const pid = await pageRendererPid(sub.browserCdp);
    for (const e of events) {
      if (e.ph !== "v" || e.pid !== pid) continue;
      const dumps = e.args?.dumps?.allocators ?? {};
      const rows = [];
      for (const [name, d] of Object.entries(dumps)) {
        if (name.split("/").length > 4) continue;
        const size = d.attrs?.size ? parseInt(d.attrs.size.value, 16) : 0;
        if (size > 2 << 20) rows.push([name, size]);
      }
      rows.sort((a, b) => b[1] - a[1]);
      for (const [name, size] of rows.slice(0, 30))
        console.log(`${(size / 1048576).toFixed(1).padStart(8)} MB  ${name}`);
    }
  }
  const counts = await sub.page.evaluate(() => ({
    nodes: document.getElementsByTagName("*").length,
  }));
  console.log(JSON.stringify(counts));
} finally {
  await run.close();
}
