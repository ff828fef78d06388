// Starting other programs for the update flow: the desktop's browser for a
// release page, and this program again after an update.
// Threads: any thread. Helpers run as child processes with fixed argument
// lists; nothing passes through a shell.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/common/result.h"

namespace tidewire::update {

// Opens an address in the desktop's default browser (xdg-open). Waits a few
// seconds for the helper to report a failure; a helper that keeps running
// (some start the browser in the foreground) counts as success.
Status open_in_browser(const std::string& url);

// What a restart runs: the program file and its arguments (without argv[0]).
struct RestartTarget {
    std::filesystem::path program;
    std::vector<std::string> args;
};

// The running AppImage ($APPIMAGE) when there is one, else this executable,
// with the arguments this process was started with.
Result<RestartTarget> current_program();

// Starts a watcher process that asks this process to end (SIGTERM, which the
// hosts treat like the user quitting) after a short pause that lets the
// caller's answer reach the interface, waits until this process has ended,
// then runs the target in its place. Ports, files and the interface's storage
// are released before the new program starts.
Status restart_after_exit(const RestartTarget& target);

}  // namespace tidewire::update
