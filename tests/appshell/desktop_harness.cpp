// Starts the desktop host the way the `tidewire` program does. With --probe the
// main window shows a small probe page instead of the interface: it reports
// what it finds in local storage, checks a command round trip and an event,
// stores a value for the next run and sends app_ready.
#include <cstring>
#include <string>

#include "app/application.h"
#include "app/services.h"
#include "shell/gtk/desktop_host.h"

namespace {

constexpr const char* kProbeHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title>
<style>body{margin:0;height:100vh;background:linear-gradient(135deg,#0a84ff,#30c9b0);color:#fff;
font:600 40px sans-serif;display:flex;align-items:center;justify-content:center}</style></head>
<body data-tidewire-drag-region><div id="text">Tidewire probe</div>
<script>document.title = 'inline script ran';</script><script src="probe.js"></script></body></html>)";

constexpr const char* kProbeJs = R"JS(
const handler = window.webkit.messageHandlers.tidewire;
const call = (cmd, args = {}) => handler.postMessage({ cmd, args });
const say = (message) => call('diag_log', { level: 'info', message: 'probe ' + message });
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
  window.__tidewireEvent = (name, payload) => { say('event ' + name + ' ' + JSON.stringify(payload)); };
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
    bool probe = argc > 1 && std::strcmp(argv[1], "--probe") == 0;
    shell::Desktop desktop;
    app::Application app(desktop.hooks());
    app::start_services(app);
    shell::DesktopOptions options;
    if (probe) {
        app.commands.add("probe_emit", app::RunMode::Inline, [&app](const app::Args& a) -> app::Reply {
            app.events.emit("probe:pong", Json{{"n", a.u64("n")}});
            return nullptr;
        });
        auto embedded = shell::embedded_assets();
        options.assets = [embedded](std::string_view path) -> std::optional<shell::ServedFile> {
            if (path == "/probe.html") return shell::ServedFile{kProbeHtml, "text/html; charset=utf-8"};
            if (path == "/probe.js") return shell::ServedFile{kProbeJs, "text/javascript; charset=utf-8"};
            return embedded(path);
        };
        options.main_page = "probe.html";
    }
    return desktop.run(app, argc, argv, options);
}
