#include "app/application.h"

namespace tidewire::app {

Application::Application() { register_all_commands(*this); }
Application::~Application() = default;

void register_all_commands(Application& app) {
    register_wave_commands(app);
    register_platform_commands(app);
}

}  // namespace tidewire::app
