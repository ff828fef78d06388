// Commands of the update check: updater_configured, update_check,
// update_install (with "update:progress" events), app_restart, open_url.
// The updater lives as long as the command table; the network and disk work
// runs on the blocking pool.
#include <memory>

#include "app/application.h"
#include "app/logging.h"
#include "app/update/launch.h"
#include "app/update/updater.h"

namespace tidewire::app {

namespace {

Reply logged(const char* what, Reply reply) {
    if (const CommandError* err = reply.command_error()) logger()->warn("{}: {}", what, err->detail);
    return reply;
}

}  // namespace

void register_update_commands(Application& app) {
    auto updater = std::make_shared<update::Updater>(update::build_config());
    auto& t = app.commands;

    t.add("updater_configured", RunMode::Inline,
          [updater](const Args&) -> Reply { return Json(updater->config().configured()); });

    t.add("update_check", RunMode::Pooled, [updater](const Args&) -> Reply {
        auto found = updater->check();
        if (found.ok()) {
            const Json& offer = found.value();
            if (offer.is_null())
                logger()->info("update check: no newer release");
            else
                logger()->info("update check: version {} is available", offer["version"].get<std::string>());
        }
        return logged("update check", std::move(found));
    });

    t.add("update_install", RunMode::Pooled, [updater, &app](const Args&) -> Reply {
        auto progress = [&app](std::uint64_t done, std::optional<std::uint64_t> total) {
            Json payload = Json::object();
            payload["done"] = done;
            payload["total"] = total ? Json(*total) : Json(nullptr);
            app.events.emit("update:progress", std::move(payload));
        };
        auto installed = updater->install(progress);
        if (installed.ok()) logger()->info("update install: done");
        return logged("update install", std::move(installed));
    });

    // Ends this program and starts the (new) one once it is gone: the hosts
    // shut down on SIGTERM as they do when the user quits. The answer goes
    // out before the signal comes.
    t.add("app_restart", RunMode::Pooled, [](const Args&) -> Reply {
        auto target = update::current_program();
        if (!target.ok()) return logged("app restart", target.error());
        if (auto started = update::restart_after_exit(target.value()); !started.ok()) {
            return logged("app restart", started.error());
        }
        logger()->info("app restart: {} starts again once this process has ended", target->program.string());
        return nullptr;
    });

    // Opens a release page in the desktop's browser; no other address.
    t.add("open_url", RunMode::Pooled, [updater](const Args& a) -> Reply {
        auto url = a.text("url");
        if (!update::is_release_address(updater->config().release_page, url)) {
            return logged("open url", CommandError("error.update", "Invalid release URL"));
        }
        return logged("open url", update::open_in_browser(url));
    });
}

}  // namespace tidewire::app
