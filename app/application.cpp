#include "app/application.h"

namespace tidewire::app {

Application::Application() { register_all_commands(*this); }
Application::~Application() = default;

void register_all_commands(Application& app) {
    register_platform_commands(app);
    register_ble_commands(app);
    register_transport_commands(app);
    register_shell_commands(app);
}

}  // namespace tidewire::app
