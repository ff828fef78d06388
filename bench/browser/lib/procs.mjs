// Child programs of the benchmark (tidewire serve, tidewire-sim) and what the
// kernel says about a browser's renderer processes (memory, CPU time).
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import net from 'node:net';

export function startProcess(file, args, env = {}) {
  const proc = spawn(file, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  let partial = '';
  proc.stdout.setEncoding('utf8');
  proc.stdout.on('data', (chunk) => {
    partial += chunk;
    const parts = partial.split('\n');
    partial = parts.pop();
    lines.push(...parts);
  });
  proc.stderr.on('data', () => undefined);
  const waitForLine = (re, ms = 15000) =>
    new Promise((resolve, reject) => {
      const started = Date.now();
      const poll = () => {
        const hit = lines.find((l) => re.test(l));
        if (hit) return resolve(hit);
        if (proc.exitCode !== null) return reject(new Error(`${file} ended before ${re}`));
        if (Date.now() - started > ms) return reject(new Error(`timed out waiting for ${re} from ${file}`));
        setTimeout(poll, 50);
      };
      poll();
    });
  return { proc, lines, waitForLine };
}

export function stop(proc) {
  return new Promise((resolve) => {
    if (proc.exitCode !== null || proc.signalCode !== null) return resolve();
    const t = setTimeout(() => proc.kill('SIGKILL'), 3000);
    proc.once('exit', () => {
      clearTimeout(t);
      resolve();
    });
    proc.kill('SIGTERM');
  });
}

/** `tidewire serve` on a free port with its own config, state and data folders. */
export async function startServe(bin) {
  const home = mkdtempSync(join(tmpdir(), 'tidewire-bbench-'));
  const p = startProcess(bin, ['serve', '--port', '0'], {
    TIDEWIRE_SAVE_DIR: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_STATE_HOME: join(home, 'state'),
    XDG_DATA_HOME: join(home, 'data'),
  });
  const line = await p.waitForLine(/^Tidewire serving /);
  const url = line.replace('Tidewire serving ', '').trim();
  return {
    ...p,
    url,
    close: async () => {
      await stop(p.proc);
      rmSync(home, { recursive: true, force: true });
    },
  };
}

/** A simulator TCP server; resolves with its port. */
export async function startSim(bin, args) {
  const p = startProcess(bin, ['--tcp-server', '127.0.0.1:0', ...args]);
  const line = await p.waitForLine(/listening on .*:\d+/);
  const port = Number(/:(\d+)\s*$/.exec(line)?.[1]);
  if (!Number.isInteger(port) || port <= 0) throw new Error(`no port in simulator line: ${line}`);
  return { ...p, port, close: () => stop(p.proc) };
}

/** Reads `bytes` from a simulator as a client, then leaves. */
export function readFromSim(port, bytes) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let n = 0;
    const s = net.connect(port, '127.0.0.1');
    s.on('data', (c) => {
      chunks.push(c);
      n += c.length;
      if (n >= bytes) {
        s.destroy();
        resolve(Buffer.concat(chunks));
      }
    });
    s.on('error', reject);
    setTimeout(() => {
      s.destroy();
      reject(new Error('simulator sent too little'));
    }, 15000);
  });
}

const TICKS = 100; // USER_HZ on Linux

/** Resident memory (MB, from smaps_rollup: Rss and Pss) and CPU seconds of one process. */
export function processStats(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8').slice(0);
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const cpu = (Number(f[11]) + Number(f[12])) / TICKS;
    return { rssMb: kb('Rss') / 1024, pssMb: kb('Pss') / 1024, cpuS: cpu };
  } catch {
    return null;
  }
}
