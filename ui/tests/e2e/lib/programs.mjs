// Child programs of the browser tests and the browser benchmarks: start one,
// wait for a line it prints, stop it, and `tidewire serve` in folders of its
// own. Plain Node (no packages), so bench/browser can import it as well.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

function waitForLine(lines, proc, re, ms) {
  return new Promise((resolve, reject) => {
    const found = () => lines.find((l) => re.test(l));
    const hit = found();
    if (hit) return resolve(hit);
    if (proc.exitCode !== null || proc.signalCode !== null)
      return reject(new Error(`process ended (${proc.exitCode ?? proc.signalCode}) before ${re}; output: ${lines.slice(-5).join(' | ')}`));
    const timer = setTimeout(() => {
      cleanup();
      reject(new Error(`timed out waiting for ${re} (saw: ${lines.slice(-5).join(' | ')})`));
    }, ms);
    const onData = () => {
      const h = found();
      if (h) {
        cleanup();
        resolve(h);
      }
    };
    const onExit = (code) => {
      cleanup();
      reject(new Error(`process exited (${code}) before ${re}; output: ${lines.slice(-5).join(' | ')}`));
    };
    function cleanup() {
      clearTimeout(timer);
      proc.stdout.off('data', onData);
      proc.off('exit', onExit);
    }
    proc.stdout.on('data', onData);
    proc.on('exit', onExit);
  });
}

/**
 * Starts `file` with `args`; its standard output is kept as lines. Standard
 * error is read and dropped unless `echoStderr` copies it to ours.
 * Returns { proc, lines, waitForLine(re, ms = 15000) }.
 */
export function startProcess(file, args, { env = {}, echoStderr = false } = {}) {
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
  proc.stderr.setEncoding('utf8');
  proc.stderr.on('data', (chunk) => {
    if (echoStderr) process.stderr.write(chunk);
  });
  return { proc, lines, waitForLine: (re, ms = 15000) => waitForLine(lines, proc, re, ms) };
}

/** SIGTERM, then SIGKILL after 3 s; resolves once the process has ended. */
export function stopProcess(proc) {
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

/**
 * `tidewire serve` on a free port. It gets config, state and data folders of
 * its own, so stored settings never carry over between runs or touch the
 * user's own; files it saves go to `saveDir` (by default its own folder).
 * `close()` stops it and removes its folders (not a `saveDir` given here).
 */
export async function startServe(bin, { saveDir, prefix = 'tidewire-serve-', echoStderr = false } = {}) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const dir = saveDir ?? home;
  const p = startProcess(bin, ['serve', '--port', '0'], {
    env: {
      TIDEWIRE_SAVE_DIR: dir,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_STATE_HOME: join(home, 'state'),
      XDG_DATA_HOME: join(home, 'data'),
    },
    echoStderr,
  });
  try {
    const line = await p.waitForLine(/^Tidewire serving /, 15000);
    const url = line.replace('Tidewire serving ', '').trim();
    const u = new URL(url);
    return {
      ...p,
      url,
      origin: u.origin,
      port: Number(u.port),
      token: u.searchParams.get('token'),
      saveDir: dir,
      home,
      close: async () => {
        await stopProcess(p.proc);
        rmSync(home, { recursive: true, force: true });
      },
    };
  } catch (err) {
    await stopProcess(p.proc);
    rmSync(home, { recursive: true, force: true });
    throw err;
  }
}

/** The port in a simulator's "listening on HOST:PORT" line. */
export function listeningPort(line) {
  const port = Number(/:(\d+)\s*$/.exec(line)?.[1]);
  if (!Number.isInteger(port) || port <= 0) throw new Error(`no port in simulator line: ${line}`);
  return port;
}
