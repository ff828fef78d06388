// Shows a file selected in the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems on the session bus), falling back to
// opening its folder. Helpers run as child processes with fixed argument lists;
// nothing passes through a shell.
// Threads: any; blocks until the helper answers (a few seconds at most).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tidewire::app {

// An error text on failure.
std::optional<std::string> reveal_in_file_manager(const std::filesystem::path& item);

// file:// URI of an absolute path, percent-encoding all but unreserved characters and "/".
std::string file_uri(const std::filesystem::path& path);

// Runs a program (looked up on PATH) and waits up to `timeout_ms`; the exit
// status, or an error text when it could not be run or took too long.
struct RunOutcome {
    int exit_code = -1;
    std::string error;
};
RunOutcome run_program(const std::vector<std::string>& argv, int timeout_ms);

}  // namespace tidewire::app
