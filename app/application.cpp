/*
 * Wires up the shared application object: each constructor hands the session its siblings events,
 * wave_feed and capture, which the class declares ahead of it, and then fills the command table.
 */
#include "app/application.h"

#include "core/session/default_opener.h"

namespace tidewire::app {

Application::Application(HostHooks hooks)
    : session(events, &wave_feed, session::default_opener(), &capture), host(std::move(hooks)) {
    register_all_commands(*this);
}
// The factory runs after events is built; an empty one yields empty hooks.
Application::Application(const MakeHostHooks& make_hooks)
    : session(events, &wave_feed, session::default_opener(), &capture),
      host(make_hooks ? make_hooks(events) : HostHooks{}) {
    register_all_commands(*this);
}
Application::~Application() = default;

void register_all_commands(Application& app) {
    register_wave_commands(app);
    register_platform_commands(app);
    register_serial_commands(app);
    register_ble_commands(app);
    register_transport_commands(app);
    register_shell_commands(app);
    register_capture_commands(app);
    register_update_commands(app);
}

}  // namespace tidewire::app
