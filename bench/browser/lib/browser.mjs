// One headless Chromium per subject, so each page has a renderer process of its own.
import { chromium } from 'playwright-core';
import { chromiumOptions } from '../../../ui/tests/e2e/lib/browser.mjs';
import { installProbe } from './probe.mjs';

export async function launch() {
  const browser = await chromium.launch(chromiumOptions(['--enable-precise-memory-info']));
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript(installProbe);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const browserCdp = await browser.newBrowserCDPSession();
  return { browser, context, page, cdp, browserCdp };
}

/** The busiest renderer process of a browser (the page's own; a spare renderer stays idle). */
export async function pageRendererPid(browserCdp) {
  const { processInfo } = await browserCdp.send('SystemInfo.getProcessInfo');
  const renderers = processInfo.filter((p) => p.type === 'renderer').sort((a, b) => b.cpuTime - a.cpuTime);
  return renderers[0]?.id ?? null;
}

/** JS heap (MB) and DOM node count from the page's own metrics. */
export async function pageMetrics(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  const get = (name) => metrics.find((m) => m.name === name)?.value ?? NaN;
  return { heapMb: get('JSHeapUsedSize') / 1048576, nodes: get('Nodes') };
}
