// Frame-script runner benchmark: bundles bench/frame_scripts/entry.ts with the
// interface's build tool, serves it from a loopback HTTP server with the app's
// content security policy, and runs it in headless Chromium (real Web Workers).
// Usage: node bench/frame_scripts/run.mjs [seconds]   (from the repository root;
// needs ui/node_modules).
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bundleEntry, uiRequire } from '../lib/bundle.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { chromium } = uiRequire('playwright-core');
const seconds = Number(process.argv[2] ?? 5);

const script = await bundleEntry(here);

const csp = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; worker-src blob:";
const server = createServer((req, res) => {
  if (req.url === '/bench.js') {
    res.writeHead(200, { 'content-type': 'text/javascript', 'content-security-policy': csp });
    return res.end(script);
  }
  res.writeHead(200, { 'content-type': 'text/html', 'content-security-policy': csp });
  res.end('<!doctype html><meta charset="utf-8"><script src="/bench.js"></script>');
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e));
  page.on('console', (m) => console.log('page:', m.text()));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  const rows = await page.evaluate((s) => window.runBench(s), seconds);
  console.table(rows);
} finally {
  await browser.close();
  server.close();
}
