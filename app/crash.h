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
#include <string_view>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace tidewire {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// clang 14 with libstdc++ 12 (the sanitizer builds) has no std::source_location.
class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                            unsigned column = __builtin_COLUMN()) noexcept {
        SourceLocation here;
        here.file_ = file;
        here.line_ = line;
        here.column_ = column;
        return here;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr unsigned column() const noexcept { return column_; }

private:
    const char* file_ = "";
    unsigned line_ = 0;
    unsigned column_ = 0;
};
#endif

// Reports a broken invariant and aborts the process.
[[noreturn]] void panic(std::string_view message, SourceLocation where = SourceLocation::current());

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
