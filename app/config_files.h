// The per-user folders and the core's small JSON settings files.
//
// Folders follow the XDG base directories:
//   config  $XDG_CONFIG_HOME/com.tidewire.app   diagnostics.json, theme.json, settings.json
//   legacy  $XDG_DATA_HOME/com.tidewire.app     where older versions kept the same files
//   logs    $XDG_STATE_HOME/com.tidewire.app/logs
//   data    $XDG_DATA_HOME/com.tidewire.app     the web view's storage (below "webview")
// An unset or relative XDG variable falls back to the usual folder below $HOME;
// with neither, the folder cannot be resolved.
//
// Threads: any. Writes of the same file may overlap (two threads, or two
// instances on one home): each goes through a temporary of its own and the
// last rename wins, whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tidewire::app {

inline constexpr const char* kAppIdentifier = "com.tidewire.app";
inline constexpr const char* kProductName = "Tidewire";

std::optional<std::filesystem::path> config_dir();
std::optional<std::filesystem::path> legacy_dir();
std::optional<std::filesystem::path> log_dir();
std::optional<std::filesystem::path> data_dir();

// Full path of a settings file in the config folder, moving a copy left in the
// legacy folder over first. Nothing when the config folder cannot be resolved.
std::optional<std::filesystem::path> config_path(const std::string& name);

// Writes the whole file through a unique "<name>.tmp.XXXXXX" sibling (mode
// 0600) that is flushed to disk and renamed over the target, then flushes the
// folder, so readers and a crash see the old or the new content, never a torn
// one. Answers an error text on failure (the old file is then unchanged).
std::optional<std::string> write_config_file(const std::string& name, const std::string& text);

// Whole content of a settings file; nothing when it is missing or unreadable.
std::optional<std::string> read_config_file(const std::string& name);

// Plain whole-file helpers shared by the services.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace tidewire::app
