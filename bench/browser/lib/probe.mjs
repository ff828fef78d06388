// Measurements taken inside a page: long tasks, frame times, and how long a
// click takes to show (from the event's time stamp to the frame after its
// handlers ran). Installed with page.addInitScript before the page loads.
export function installProbe() {
  const probe = { longTasks: [], frames: [], clicks: [], marks: 0 };
  window.__bench = probe;
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) probe.longTasks.push({ at: e.startTime, ms: e.duration });
    }).observe({ type: 'longtask', buffered: true });
  } catch {
    // No long-task timing in this browser.
  }
  let last = 0;
  const frame = (now) => {
    if (last) probe.frames.push(now - last);
    last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  window.addEventListener(
    'click',
    (ev) => {
      const start = ev.timeStamp;
      requestAnimationFrame(() => setTimeout(() => probe.clicks.push(performance.now() - start), 0));
    },
    true,
  );
}

/** Takes the samples gathered since the last call (the page keeps nothing). */
export function drainProbe() {
  const p = window.__bench;
  const out = { longTasks: p.longTasks, frames: p.frames, clicks: p.clicks };
  p.longTasks = [];
  p.frames = [];
  p.clicks = [];
  return out;
}
