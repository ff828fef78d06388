// Child programs of the benchmark (tidewire serve, tidewire-sim) and what the
// kernel says about a browser's renderer processes (memory, CPU time).
// Starting and stopping a program is the browser tests' own code: a plain
// Node module with no packages, so this folder stays its own npm package.
import { readFileSync } from 'node:fs';
import net from 'node:net';
import { listeningPort, startProcess, startServe as startServeIn, stopProcess } from '../../../ui/tests/e2e/lib/programs.mjs';

/** `tidewire serve` on a free port with its own config, state, data and save folders. */
export const startServe = (bin) => startServeIn(bin, { prefix: 'tidewire-bbench-' });

/** A simulator TCP server; resolves with its port. */
export async function startSim(bin, args) {
  const p = startProcess(bin, ['--tcp-server', '127.0.0.1:0', ...args]);
  const port = listeningPort(await p.waitForLine(/listening on .*:\d+/));
  return { ...p, port, close: () => stopProcess(p.proc) };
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
