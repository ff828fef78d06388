// platform_info and app_ready.
#include "app/application.h"
#include "app/version.h"

namespace tidewire::app {

Json platform_info() {
    Json out = Json::object();
    out["isWin"] = false;
    out["isMac"] = false;
    out["version"] = std::string(kVersion);
    return out;
}

void register_platform_commands(Application& app) {
    app.commands.add("platform_info", RunMode::Inline, [](const Args&) -> Reply {
        return platform_info();
    });
    app.commands.add("app_ready", RunMode::Inline, [&app](const Args&) -> Reply {
        if (app.on_app_ready) app.on_app_ready();
        return nullptr;
    });
}

}  // namespace tidewire::app
