// The crash hook: writes a report to crash.log when the process dies from a
// broken invariant (`tidewire::panic`), an uncaught exception or a fatal signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), then lets the usual handling go on.
//
// Report entry (appended, UTF-8):
//   [2026-03-09T14:05:07.123+00:00] v1.6.1 linux-x86_64 thread=serial-reader
//   panicked at core/wave/store.cpp:120:9:
//   <message>
//   <blank line>
// crash.log lives in the log folder remembered at start-up, or is
// tidewire-crash.log in the temporary folder before that. A crash.log above
// 1,048,575 bytes is first renamed to crash.log.1.
//
// Threads: the hook runs on the failing thread. Everything it does after the
// process started failing is async-signal-safe (no allocation, no locks).
#pragma once

#include <filesystem>
#include <source_location>
#include <string_view>

namespace tidewire {

// Reports a broken invariant and aborts the process.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace tidewire

namespace tidewire::app {

// Installs the terminate handler and the fatal-signal handlers. Idempotent.
void install_crash_hook();

// The log folder crash reports go to; the first call wins.
void remember_crash_folder(const std::filesystem::path& log_folder);

// Where the next report goes (tests, diagnostics).
std::filesystem::path crash_file_path();

// Writes one report entry without ending the process (the hook's own writer;
// exposed so tests can check entries and rotation in-process).
void write_crash_report(const char* location, const char* message);

}  // namespace tidewire::app
