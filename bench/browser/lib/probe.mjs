// Measurements taken inside a page: long tasks, frame times, and how long a
// click takes to show (from the event's time stamp to the frame after its
// handlers ran). Installed with page.addInitScript before the page loads.
export function installProbe() {
  const probe = { longTasks: [], frames: [], clicks: [], redraws: 0 };
  window.__bench = probe;
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) probe.longTasks.push({ at: e.startTime, ms: e.duration });
    }).observe({ type: 'longtask', buffered: true });
  } catch {
    // No long-task timing in this browser.
  }
  // A redraw: an animation frame in which some canvas stroked or filled a path.
  let drew = false;
  const proto = window.CanvasRenderingContext2D?.prototype;
  for (const name of ['stroke', 'fill', 'putImageData']) {
    const original = proto?.[name];
    if (!original) continue;
    proto[name] = function (...args) {
      drew = true;
      return original.apply(this, args);
    };
  }
  let last = 0;
  const frame = (now) => {
    if (drew) probe.redraws++;
    drew = false;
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
  const out = { longTasks: p.longTasks, frames: p.frames, clicks: p.clicks, redraws: p.redraws };
  p.redraws = 0;
  p.longTasks = [];
  p.frames = [];
  p.clicks = [];
  return out;
}
