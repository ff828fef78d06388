// Script the desktop host injects at the start of every page (top frame):
//  - buffers events that arrive before the page installs its handler
//    (window.__tidewireEvent), then hands them over in order;
//  - turns the host's answers, sent as JSON text, back into values here:
//    WebKit does not keep the key order of objects it hands across processes,
//    and results keep their keys in a fixed order;
//  - makes elements marked data-tidewire-drag-region move the window
//    (a double click toggles maximise), except on controls inside them.
#pragma once

namespace tidewire::shell {

inline constexpr const char* kPageScript = R"JS(
(() => {
  const pending = [];
  let handler = null;
  Object.defineProperty(window, '__tidewireEvent', {
    configurable: true,
    get() {
      return handler ?? ((name, payload) => {
        if (pending.length >= 10000) pending.shift();
        pending.push([name, payload]);
      });
    },
    set(fn) {
      handler = typeof fn === 'function' ? fn : null;
      while (handler && pending.length) {
        const [name, payload] = pending.shift();
        try { handler(name, payload); } catch (err) { console.error('[tidewire] event handler failed', err); }
      }
    },
  });
  const native = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tidewire;
  if (native) {
    const send = native.postMessage.bind(native);
    Object.defineProperty(native, 'postMessage', {
      configurable: true,
      value: (message) => send(message).then((answer) => (typeof answer === 'string' ? JSON.parse(answer) : answer)),
    });
  }
  const post = (cmd) => {
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tidewire;
    if (h) h.postMessage({ cmd, args: {} }).catch(() => {});
  };
  const controls = 'button, a, input, select, textarea, [contenteditable], [data-tidewire-no-drag]';
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    const target = e.target instanceof Element ? e.target : null;
    if (!target || !target.closest('[data-tidewire-drag-region]') || target.closest(controls)) return;
    e.preventDefault();
    post(e.detail === 2 ? 'window_toggle_maximize' : 'window_start_drag');
  }, true);
})();
)JS";

}  // namespace tidewire::shell
