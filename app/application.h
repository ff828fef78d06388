// The application-wide state that commands reach: the event hub, the command
// table and each subsystem's shared object. Built once at start-up by the host.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/dispatch.h"
#include "app/event_hub.h"
#include "app/save_file.h"
#include "app/wave_feed_adapter.h"
#include "app/window_host.h"
#include "core/capture/capture.h"
#include "core/session/session.h"
#include "core/wave/store.h"

namespace tidewire::app {

struct Application {
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one waveform store, shared with every connection's receive pipeline.
    std::shared_ptr<wave::WaveStore> wave_store = std::make_shared<wave::WaveStore>();
    EventHub events;
    CommandTable commands;
    WaveStoreFeed wave_feed{wave_store};  // what the session's reader feeds
    capture::Capture capture{events};     // capture to file, fed by the session's readers
    session::Session session;             // the one connection, its framing and auto-send

    // Set by the host: what `app_ready` does beyond logging (show the window).
    std::function<void()> on_app_ready;
    // Set by the host: how a save asks for its destination (dialog or download).
    SaveHandler save_host;
    // Set by the desktop host: a save dialog that only answers the chosen path
    // (nothing when cancelled). Without it, captures go to the default folder.
    std::function<std::optional<std::string>(const std::string& suggested_name)> choose_save_path;
    // Set by the desktop host: its windows, for app_ready and the splash reaper.
    std::shared_ptr<WindowHost> windows;
};

// Fills `app.commands` with every command of the core.
void register_all_commands(Application& app);

// Each area registers its own commands.
void register_wave_commands(Application& app);
void register_platform_commands(Application& app);
void register_serial_commands(Application& app);
void register_ble_commands(Application& app);
void register_transport_commands(Application& app);
void register_shell_commands(Application& app);
void register_capture_commands(Application& app);
void register_update_commands(Application& app);

// Where a capture without a chosen path goes: TIDEWIRE_SAVE_DIR when set, else
// the "captures" folder in the data folder.
std::optional<std::filesystem::path> default_capture_dir();

}  // namespace tidewire::app
