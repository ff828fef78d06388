// Starts the desktop host the way the `tidewire` program does. With --probe the
// main window shows a small probe page instead of the interface: it reports
// what it finds in local storage, checks a command round trip and an event,
// checks that bytes written to an echoing device come back exactly, stores a
// value for the next run and sends app_ready.
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/application.h"
#include "app/services.h"
#include "shell/gtk/desktop_host.h"

namespace {

// The inline script tries to change the title. probe.js later reports whether the title is still
// 'probe', which tells whether inline scripts were blocked, so the probe's own code has to come
// from a separate file.
constexpr const char* kProbeHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title>
<style>body{margin:0;height:100vh;background:linear-gradient(135deg,#0a84ff,#30c9b0);color:#fff;
font:600 40px sans-serif;display:flex;align-items:center;justify-content:center}</style></head>
<body data-tidewire-drag-region><div id="text">Tidewire probe</div>
<script>document.title = 'inline script ran';</script><script src="probe.js"></script></body></html>)";

// Findings leave the page through diag_log with the prefix 'probe ', so they can be read from the
// log. A command that worked answers with an object holding `ok`, the key echoCheck looks for
// after opening the port. It sends 16 rounds of 256 values, 4096 bytes in five writes of which the
// last has 96, and waits about 10 seconds at most. Every round is shifted by one, so round 1 runs
// from 1 to 255 and then 0, and rounds that changed places would show as a difference.
constexpr const char* kProbeJs = R"JS(
const handler = window.webkit.messageHandlers.tidewire;
const call = (cmd, args = {}) => handler.postMessage({ cmd, args });
const say = (message) => call('diag_log', { level: 'info', message: 'probe ' + message });
// Every byte value, written to an echoing device, must come back as it went:
// the received data's compact script form decoded here on its own terms.
const echoCheck = async (port, received) => {
  const sent = [];
  for (let round = 0; round < 16; round++) for (let b = 0; b < 256; b++) sent.push((b + round) & 255);
  const opened = await call('serial_configure_framing', { timeoutMs: 20, rule: { kind: 'timeout' }, generation: 1 })
    .then(() => call('serial_open', { path: 'TCP-C:127.0.0.1:' + port,
      config: { baudRate: 115200, dataBits: 8, stopBits: 1, parity: 'none', rtscts: false, xonxoff: false } }));
  if (!('ok' in opened)) return 'open failed ' + JSON.stringify(opened);
  for (let at = 0; at < sent.length; at += 1000) await call('serial_write', { data: sent.slice(at, at + 1000) });
  const got = [];
  for (let waited = 0; waited < 10000 && got.length < sent.length; waited += 50) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    for (const p of received.splice(0)) {
      if (!p || !Array.isArray(p.items) || typeof p.bytes !== 'string') return 'not the compact form ' + JSON.stringify(p).slice(0, 200);
      const bytes = atob(p.bytes);
      const sizes = p.items.reduce((sum, item) => sum + item.size, 0);
      if (sizes !== bytes.length) return 'item sizes ' + sizes + ' but ' + bytes.length + ' bytes';
      for (let i = 0; i < bytes.length; i++) got.push(bytes.charCodeAt(i));
    }
  }
  await call('serial_close');
  const differs = sent.findIndex((b, i) => got[i] !== b);
  if (got.length !== sent.length || differs >= 0)
    return 'got ' + got.length + ' of ' + sent.length + ' bytes, first difference at ' + differs;
  return sent.length + ' bytes byte-exact';
};
(async () => {
  await say('storage=' + localStorage.getItem('tidewire.probe'));
  await say('inline scripts blocked: ' + (document.title === 'probe'));
  await say('popup opened: ' + (window.open('tidewire://app/probe.html') !== null));
  // Frame scripts run in workers made from blob: URLs; the policy must allow them.
  await say('blob worker: ' + await new Promise((resolve) => {
    try {
      const w = new Worker(URL.createObjectURL(new Blob(['postMessage(6 * 7)'], { type: 'text/javascript' })));
      w.onmessage = (e) => { resolve('answered ' + e.data); w.terminate(); };
      w.onerror = () => resolve('failed');
      setTimeout(() => resolve('silent'), 5000);
    } catch (e) { resolve('refused ' + e); }
  }));
  localStorage.setItem('tidewire.probe', 'kept');
  localStorage.setItem('serial.welcome.completed.v1', 'done');
  await say('platform ' + JSON.stringify(await call('platform_info')));
  await say('unknown ' + JSON.stringify(await call('no_such_command')));
  await call('probe_emit', { n: 7 });  // the event arrives before a handler exists
  await new Promise((resolve) => setTimeout(resolve, 50));
  const received = [];
  window.__tidewireEvent = (name, payload) => {
    if (name === 'serial:data') received.push(payload);
    else say('event ' + name + ' ' + JSON.stringify(payload));
  };
  const echo = (await call('probe_echo_port')).ok;
  if (echo) await say('echo: ' + await echoCheck(echo, received));
  document.getElementById('text').textContent = 'Tidewire probe: ready';
  await call('app_ready');
  // Leaving the app's own origin is refused; the page stays.
  location.assign('http://127.0.0.1:65000/elsewhere');
  setTimeout(() => say('still here'), 500);
})().catch((err) => say('failed ' + String(err)));
)JS";

}  // namespace

int main(int argc, char** argv) {
    using namespace tidewire;
    // The flag counts just as the first argument. It is not removed: run() gets argc and argv
    // unchanged.
    bool probe = argc > 1 && std::strcmp(argv[1], "--probe") == 0;
    // Declared before `app` and so destroyed after it, because the application is built with hooks
    // that come from the desktop.
    shell::Desktop desktop;
    app::Application app(desktop.hooks());
    // Services are started on the finished application, and the probe's commands are added before
    // run(), so they are in place when the page makes its first call.
    app::start_services(app);
    shell::DesktopOptions options;
    if (probe) {
        // The page sends n = 7 before it has installed an event handler and later logs what the
        // handler receives, which shows whether an early event is kept for it. Capturing `app` by
        // reference works because it lives in main until run() has returned.
        app.commands.add("probe_emit", app::RunMode::Inline, [&app](const app::Args& a) -> app::Reply {
            app.events.emit("probe:pong", Json{{"n", a.u64("n")}});
            // The reply carries nothing, since the number goes back in the event.
            return nullptr;
        });
        // The lookup for the built-in files. The lambda below keeps its own copy, so it stays
        // usable after this block has ended.
        auto embedded = shell::embedded_assets();
        // The port of an echoing device (tidewire-sim --echo) that the probe
        // page writes every byte value to, if the test started one.
        app.commands.add("probe_echo_port", app::RunMode::Inline, [](const app::Args&) -> app::Reply {
            const char* port = std::getenv("TIDEWIRE_PROBE_ECHO_PORT");
            // An unset or empty variable gives null, and the page then skips the echo check. A
            // value that is set has to be a number, because std::stoi throws on text it cannot
            // read.
            return port && *port ? Json(std::stoi(port)) : Json(nullptr);
        });
        options.assets = [embedded](std::string_view path) -> std::optional<shell::ServedFile> {
            // The two probe paths are tried first and other paths go on to the built-in files, so
            // the page shares one origin with them.
            if (path == "/probe.html") return shell::ServedFile{kProbeHtml, "text/html; charset=utf-8"};
            // The script reads its stored value before it writes 'kept', so a first run reports
            // null and a later run with the same storage reports 'kept'.
            if (path == "/probe.js") return shell::ServedFile{kProbeJs, "text/javascript; charset=utf-8"};
            return embedded(path);
        };
        // Given without the leading slash that the lookup above compares with.
        options.main_page = "probe.html";
    }
    // Without --probe the options keep their defaults and no extra commands exist. The host's
    // result becomes the exit status.
    return desktop.run(app, argc, argv, options);
}
