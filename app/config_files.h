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
// Threads: any. Settings files are written by inline commands, which run one at
// a time, so two writes of the same file never overlap.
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

// Writes the whole file through a ".tmp" sibling that is flushed to disk and
// renamed over the target, so a crash leaves the old or the new content, never
// a torn one. Answers an error text on failure (the old file is then unchanged).
std::optional<std::string> write_config_file(const std::string& name, const std::string& text);

// Whole content of a settings file; nothing when it is missing or unreadable.
std::optional<std::string> read_config_file(const std::string& name);

// Plain whole-file helpers shared by the services.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace tidewire::app
