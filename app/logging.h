// The log file and the process-wide logging choice (maximum level, file flag).
//
// One file, <log folder>/Tidewire.log, one line per record:
//   [YYYY-MM-DD][HH:MM:SS][target][LEVEL] message      (UTC)
// rotated above 4 MiB to Tidewire_<YYYY-MM-DD_HH-MM-SS>.log, keeping the two
// newest rotated files. Records go through spdlog; `logger()` is the
// application's own target "tidewire_lib" and is also spdlog's default logger,
// so code below `app/` logs with spdlog::info(...) and lands in the same file.
//
// Threads: any thread may log; the sink serialises writes. The level and the
// file flag are changed only on the main command thread.
#pragma once

#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/common/result.h"

namespace tidewire::app {

inline constexpr std::uint64_t kLogRotateBytes = 4 * 1024 * 1024;
inline constexpr const char* kLogTarget = "tidewire_lib";

enum class LogLevel { Error, Warn, Info, Debug };

// "error", "warn", "info", "debug"; nothing for any other text.
std::optional<LogLevel> parse_log_level(const std::string& text);
const char* log_level_name(LogLevel level);

// The application's logger (target "tidewire_lib").
std::shared_ptr<spdlog::logger> logger();
// A logger for another target (e.g. the desktop shell), writing to the same file.
std::shared_ptr<spdlog::logger> make_logger(const std::string& target);

// Opens the log file in `folder` (rotating an oversized one and pruning old
// rotations) and routes every logger to it. Without a folder records are
// dropped. Safe to call again (tests): the previous file is closed.
void open_log(std::optional<std::filesystem::path> folder);
// Closes the file (records are dropped until the next open_log).
void close_log();

LogLevel max_level();
void set_max_level(LogLevel level);
bool file_logging();
void set_file_logging(bool on);

// log_configure: sets level and flag, then stores them in diagnostics.json.
// `error.log.level` (nothing changed) or `error.log.path` (state changed).
Status log_configure(const std::string& level, bool file);

// Reads diagnostics.json at start-up and applies it.
void load_diagnostics();

// diag_log: a message from the interface, "[renderer] " + message.
void diag_log(const std::string& level, const std::string& message);

// Full path of the log file; `error.log.path` when the folder is unresolvable.
Result<std::string> log_file_path();

}  // namespace tidewire::app
