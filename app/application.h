// The application-wide state that commands reach: the event hub, the command
// table and each subsystem's shared object. Built once at start-up, before the
// host. The host's hooks are given at construction and never change, so pooled
// commands may read them on any thread while the dispatcher runs; a hook that
// outlives its host answers on its own (no window, cancelled save).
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

// What the host lends the application: each hook may be empty.
struct HostHooks {
    // What `app_ready` does beyond logging and showing the main window.
    std::function<void()> on_app_ready;
    // How a save asks for its destination (dialog or download).
    SaveHandler save_host;
    // A save dialog that only answers the chosen path (nothing when cancelled).
    // Without it, captures go to the default folder.
    std::function<std::optional<std::string>(const std::string& suggested_name)> choose_save_path;
    // The host's windows, for app_ready and the splash reaper.
    std::shared_ptr<WindowHost> windows;
};

// Builds the hooks once the event hub exists (a hook may report through it).
using MakeHostHooks = std::function<HostHooks(EventHub& events)>;

struct Application {
    explicit Application(HostHooks hooks = {});
    explicit Application(const MakeHostHooks& make_hooks);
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

    // Fixed for the application's life; read by commands on any thread.
    const HostHooks host;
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
