// platform_info, app_ready and the splash reaper.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/application.h"
#include "app/logging.h"
#include "app/version.h"
#include "app/window_host.h"
#include "core/common/thread_name.h"

namespace tidewire::app {

// Labels are written as JSON strings, so quotes and control characters are escaped: main and
// splash give ["main", "splash"], and an empty list gives [].
std::string format_labels(const std::vector<std::string>& labels) {
    std::string out = "[";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i) out += ", ";
        out += Json(labels[i]).dump();
    }
    return out + "]";
}

Json platform_info() {
    Json out = Json::object();
    out["isWin"] = false;
    out["isMac"] = false;
    out["version"] = std::string(kVersion);
    return out;
}

namespace {

// Closes whatever window other than "main" shows up within about 5 s of
// app_ready: the splash, present or still being created.
void reap_splash(std::stop_token stop, std::shared_ptr<WindowHost> windows) {
    set_thread_name("splash-reaper");
    auto log = logger();
    // 200 rounds with a 25 ms wait make up the 5 s; time spent in the window calls comes on top.
    for (int round = 0; round < 200 && !stop.stop_requested(); ++round) {
        for (const auto& label : windows->labels()) {
            if (label == "main") continue;
            auto closed = windows->close(label);
            if (closed.ok()) log->info("app_ready: window '{}' closed (late)", label);
            else log->info("app_ready: window '{}' close err: {}", label, closed.error().detail);
            // The search ends at the first window other than "main", whether or not closing it
            // worked.
            return;
        }
        // Nothing notifies this condition variable and its predicate stays false. The wait
        // therefore ends after 25 ms or as soon as a stop is requested, which keeps the join in
        // app_ready short.
        std::mutex m;
        std::unique_lock lock(m);
        std::condition_variable_any cv;
        cv.wait_for(lock, stop, std::chrono::milliseconds(25), [] { return false; });
    }
    if (!stop.stop_requested()) log->info("app_ready: no extra window appeared within 5s");
}

// The running reaper; joined (and stopped) when the command table goes away.
struct ReaperSlot {
    std::mutex mutex;
    std::jthread thread;
};

}  // namespace

void register_platform_commands(Application& app) {
    app.commands.add("platform_info", RunMode::Inline, [](const Args&) -> Reply {
        return platform_info();
    });
    // Shared ownership lets the slot live as long as the app_ready handler that captures it.
    auto reaper = std::make_shared<ReaperSlot>();
    app.commands.add("app_ready", RunMode::Inline, [&app, reaper](const Args&) -> Reply {
        auto log = logger();
        auto windows = app.host.windows;
        log->info("app_ready: entered");
        log->info("app_ready: webview windows = {}", format_labels(windows ? windows->labels() : std::vector<std::string>{}));
        if (windows) {
            std::lock_guard lock(reaper->mutex);
            // When app_ready is called again, the earlier reaper is stopped and joined before a
            // new one starts, so two do not run at once. A thread that has already finished is
            // still joinable and takes this path too.
            if (reaper->thread.joinable()) {
                reaper->thread.request_stop();
                reaper->thread.join();
            }
            // Failing to start a thread throws; catching it here lets the main window still be
            // shown. The jthread supplies the stop token as the first argument, and the thread
            // holds its own reference to the window host.
            try {
                reaper->thread = std::jthread(reap_splash, windows);
            } catch (const std::system_error& e) {
                log->warn("app_ready: splash reaper not started: {}", e.what());
            }
        }
        bool has_main = false;
        if (windows) {
            for (const auto& l : windows->labels()) has_main = has_main || l == "main";
        }
        if (!has_main) {
            log->info("app_ready: main window NOT FOUND");
        } else {
            // Focus is tried even when show failed. Both errors are only logged, and the command
            // still answers null.
            auto shown = windows->show("main");
            if (shown.ok()) log->info("app_ready: main.show ok");
            else log->info("app_ready: main.show err: {}", shown.error().detail);
            auto focused = windows->focus("main");
            if (focused.ok()) log->info("app_ready: main.set_focus ok");
            else log->info("app_ready: main.set_focus err: {}", focused.error().detail);
        }
        if (app.host.on_app_ready) app.host.on_app_ready();
        return nullptr;
    });
}

}  // namespace tidewire::app
