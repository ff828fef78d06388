// Browser tests: runs every tests/e2e/*.e2e.mjs against the real program.
//
// A test file exports `tests`: an array of { name, run: async (t) => {...} }.
// Each test gets a fresh `tidewire serve` (own port, token and save folder) and
// a fresh browser page. The context `t` offers:
//   t.page            a Playwright page, not yet navigated
//   t.serve           { url, origin, port, token, saveDir }
//   t.open(opts)      navigates t.page to the served interface and waits for it;
//                     the welcome screen is skipped unless opts.welcome is true
//   t.startSim(args)  starts tidewire-sim with the given arguments; returns
//                     { proc, lines: string[], waitForLine(re, ms) }
//   t.call(cmd, args) calls a core command over a raw WebSocket (no page)
//   t.assert          node:assert/strict
// Environment: TIDEWIRE_BIN, TIDEWIRE_SIM (paths), RESULTS (JSON summary file),
// E2E_FILTER (substring of test names to run).
// Shared steps: terminal-helpers.mjs (loopback devices, the connected page,
// the receive view), chart-helpers.mjs (JustFloat devices, the chart tab),
// lib/ (programs, Chromium options and waiting; plain Node, bench/browser uses
// them too).
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import WebSocket from 'ws';
import { chromiumOptions, skipWelcome } from './lib/browser.mjs';
import { startProcess, startServe, stopProcess } from './lib/programs.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..', '..');
const bin = process.env.TIDEWIRE_BIN ?? join(root, 'build', 'shell', 'tidewire');
const sim = process.env.TIDEWIRE_SIM ?? join(root, 'build', 'tools', 'sim', 'tidewire-sim');
const filter = process.env.E2E_FILTER ?? '';
const echoStderr = Boolean(process.env.E2E_VERBOSE);

function rawCall(serve, cmd, args = {}) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://127.0.0.1:${serve.port}/ipc?token=${serve.token}`, { origin: serve.origin });
    const timer = setTimeout(() => {
      ws.close();
      reject(new Error(`no answer to ${cmd}`));
    }, 15000);
    ws.onopen = () => ws.send(JSON.stringify({ id: 1, cmd, args }));
    ws.onmessage = (ev) => {
      const msg = JSON.parse(ev.data);
      if (msg.id !== 1) return;
      clearTimeout(timer);
      ws.close();
      if ('err' in msg) reject(msg.err);
      else resolve(msg.ok);
    };
    ws.onerror = () => {
      clearTimeout(timer);
      reject(new Error('websocket failed'));
    };
  });
}

const browser = await chromium.launch(chromiumOptions(['--disable-quic']));

let passed = 0;
let failed = 0;
const files = readdirSync(here)
  .filter((f) => f.endsWith('.e2e.mjs'))
  .sort();
for (const file of files) {
  const mod = await import(pathToFileURL(join(here, file)).href);
  for (const test of mod.tests ?? []) {
    const name = `${file}: ${test.name}`;
    if (filter && !name.includes(filter)) continue;
    const saveDir = mkdtempSync(join(tmpdir(), 'tidewire-e2e-'));
    const sims = [];
    let serve;
    let context;
    try {
      serve = await startServe(bin, { saveDir, prefix: 'tidewire-e2e-home-', echoStderr });
      context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1400, height: 900 } });
      const page = await context.newPage();
      const pageErrors = [];
      page.on('pageerror', (err) => pageErrors.push(err));
      const t = {
        page,
        serve,
        assert,
        pageErrors,
        // Pages open past the first-start welcome unless a test asks for it.
        open: async ({ welcome = false } = {}) => {
          if (!welcome) await skipWelcome(page);
          await page.goto(serve.url);
          await page.waitForLoadState('domcontentloaded');
        },
        startSim: (args) => {
          const s = startProcess(sim, args, { echoStderr });
          sims.push(s);
          return s;
        },
        call: (cmd, args) => rawCall(serve, cmd, args),
      };
      await test.run(t);
      assert.deepEqual(pageErrors.map(String), [], 'the page threw errors');
      passed++;
      console.log(`ok   ${name}`);
    } catch (err) {
      failed++;
      console.log(`FAIL ${name}\n     ${err?.stack ?? JSON.stringify(err)}`);
    } finally {
      await context?.close().catch(() => undefined);
      for (const s of sims) await stopProcess(s.proc);
      await serve?.close();
      rmSync(saveDir, { recursive: true, force: true });
    }
  }
}
await browser.close();

console.log(`e2e: ${passed} passed, ${failed} failed`);
if (process.env.RESULTS) writeFileSync(process.env.RESULTS, JSON.stringify({ passed, failed }));
process.exit(failed ? 1 : 0);
