// Desktop page ingest: how many received bytes per second reach a page in the
// desktop window. Starts `tidewire-sim` unpaced (as fast as the program reads)
// and the desktop host with a page made of the interface's bridge layer
// (entry.ts) under a virtual X server; the page opens TCP-C to the simulator
// and counts the device bytes of `serial:data` over the window. What the host
// had to discard for a page that fell behind comes back as `serial:overrun`.
// Usage (from the repository root; needs ui/node_modules, xvfb-run and a build):
//   node bench/desktop/ingest.mjs [--seconds 5] [--warmup 1] [--runs 3]
//        [--format justfloat|firewater|text] [--bin PATH] [--sim PATH]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { startProcess, stopProcess } from '../../ui/tests/e2e/lib/programs.mjs';
import { startSim } from '../browser/lib/procs.mjs';
import { bundleEntry } from '../lib/bundle.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const { values: opt } = parseArgs({
  options: {
    seconds: { type: 'string', default: '5' },
    warmup: { type: 'string', default: '1' },
    runs: { type: 'string', default: '3' },
    format: { type: 'string', default: 'justfloat' },
    bin: { type: 'string', default: join(root, 'build/bench/desktop/tidewire-desktop-bench') },
    sim: { type: 'string', default: join(root, 'build/tools/sim/tidewire-sim') },
  },
});

const script = await bundleEntry(here);

function exited(proc, ms) {
  if (proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const t = setTimeout(resolve, ms);
    proc.once('exit', () => {
      clearTimeout(t);
      resolve();
    });
  });
}

async function once() {
  const dir = mkdtempSync(join(tmpdir(), 'tidewire-dbench-'));
  const sim = await startSim(opt.sim, ['--format', opt.format, '--channels', '4', '--rate', '0']);
  try {
    const settings = JSON.stringify({ port: sim.port, seconds: Number(opt.seconds), warmup: Number(opt.warmup) });
    writeFileSync(join(dir, 'bench.js'), script);
    writeFileSync(join(dir, 'bench.html'), `<!doctype html><meta charset="utf-8"><body data-bench='${settings}'><script src="bench.js"></script></body>`);
    const host = startProcess('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', opt.bin, dir], {
      env: {
        HOME: dir,
        XDG_CONFIG_HOME: join(dir, 'config'),
        XDG_DATA_HOME: join(dir, 'data'),
        XDG_STATE_HOME: join(dir, 'state'),
      },
    });
    try {
      const line = await host.waitForLine(/^\{/, (Number(opt.seconds) + Number(opt.warmup) + 60) * 1000);
      const r = JSON.parse(line);
      if (r.error) throw new Error(r.error);
      return r;
    } finally {
      // The host ends itself after bench_done; xvfb-run then stops its X
      // server. Stopping xvfb-run early would leave the server behind.
      await exited(host.proc, 20000);
      await stopProcess(host.proc);
    }
  } finally {
    await sim.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

const mb = (bytes, seconds) => (bytes / seconds / 1e6).toFixed(1);
for (let i = 0; i < Number(opt.runs); i++) {
  const r = await once();
  console.log(
    `run ${i + 1}: delivered ${mb(r.bytes, r.seconds)} MB/s in ${(r.messages / r.seconds).toFixed(0)} scripts/s ` +
      `(${(r.bytes / Math.max(1, r.messages) / 1024).toFixed(0)} KiB each), overrun ${mb(r.overrun, r.seconds)} MB/s, ` +
      `page handler busy ${(r.handlerMs / 10 / r.seconds) | 0} %, over ${r.seconds.toFixed(1)} s` +
      (r.nativeBase64 ? ' (Uint8Array.fromBase64)' : ''),
  );
}
