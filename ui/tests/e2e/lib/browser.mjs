// The headless Chromium of the browser tests and the browser benchmarks. Plain
// Node (each caller brings its own playwright-core), so bench/browser can
// import it as well.

/** Options for `chromium.launch`: the system's Chromium, quiet, with `extraArgs` added. */
export function chromiumOptions(extraArgs = []) {
  return {
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', ...extraArgs],
  };
}

/** Marks the first-start welcome as done before the page loads (unless the page's storage already says). */
export function skipWelcome(page) {
  return page.addInitScript(() => {
    const key = 'serial.welcome.completed.v1';
    if (localStorage.getItem(key) === null) localStorage.setItem(key, 'done');
  });
}
