/*
 * Records panics, uncaught exceptions and fatal signals as entries appended to a crash file, then
 * aborts or hands the signal on. install_crash_hook gathers the path, platform and process name in
 * advance, so that little is left to do while the process is failing; remember_crash_folder can
 * run before or after it. The signal handler, the terminate handler and panic() each claim
 * g_reporting before they call write_report, so the abort() that ends one of them does not produce
 * a second entry.
 */
#include "app/crash.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <string>

#include "app/logging.h"
#include "app/version.h"

namespace tidewire::app {

namespace {

constexpr std::size_t kPathMax = 4096;
// Compared with >, so a file of 1048576 bytes (1 MiB) is the smallest that gets rotated.
constexpr long kCrashRotateAbove = 1048575;

// Filled before any failure; read by the hook without locks.
char g_crash_path[kPathMax];
std::atomic<bool> g_folder_remembered{false};
char g_platform[128] = "linux-unknown";
char g_process_name[16];
// Set by the first failure and not cleared again; write_crash_report neither reads nor sets it, so
// a report written that way does not silence a later crash.
std::atomic<bool> g_reporting{false};
std::once_flag g_install_once;
std::terminate_handler g_previous_terminate = nullptr;

// A small fixed buffer writer: no allocation.
struct Buf {
    // Whatever does not fit is dropped without notice, so a long message is cut at the end of the
    // buffer.
    char data[8192];
    std::size_t len = 0;
    void put(const char* s) {
        while (*s && len < sizeof data) data[len++] = *s++;
    }
    void put(const char* s, std::size_t n) {
        for (std::size_t i = 0; i < n && len < sizeof data; ++i) data[len++] = s[i];
    }
    // Digits are gathered lowest first and copied out in reverse; width is a minimum filled with
    // zeros, so num(7, 2) gives 07 and num(123, 2) gives 123.
    void num(unsigned long v, int width) {
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && n < 24);
        while (n < width && n < 24) tmp[n++] = '0';
        while (n) put(&tmp[--n], 1);
    }
};

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void civil(long days, long& y, unsigned& m, unsigned& d) {
    // Counts from 1 March of year 0, which puts the leap day at the end of a year. Day 0 becomes
    // 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, hence day 1, month 1, and year 1969
    // raised to 1970.
    days += 719468;
    long era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned long doe = static_cast<unsigned long>(days - era * 146097);
    unsigned long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long>(yoe) + era * 400;
    unsigned long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned long mp = (5 * doy + 2) / 153;
    d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, hence the step up.
    if (m <= 2) ++y;
}

void put_timestamp(Buf& b) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    long secs = ts.tv_sec;
    long days = secs / 86400;
    long rem = secs % 86400;
    long y;
    unsigned m, d;
    civil(days, y, m, d);
    b.num(static_cast<unsigned long>(y), 4);
    b.put("-");
    b.num(m, 2);
    b.put("-");
    b.num(d, 2);
    b.put("T");
    b.num(static_cast<unsigned long>(rem / 3600), 2);
    b.put(":");
    b.num(static_cast<unsigned long>(rem / 60 % 60), 2);
    b.put(":");
    b.num(static_cast<unsigned long>(rem % 60), 2);
    b.put(".");
    b.num(static_cast<unsigned long>(ts.tv_nsec / 1000000), 3);
    b.put("+00:00");
}

void put_thread_name(Buf& b) {
    char name[17] = {};
    prctl(PR_GET_NAME, reinterpret_cast<unsigned long>(name), 0, 0, 0);
    bool is_main = syscall(SYS_gettid) == getpid();
    // A thread that never named itself carries the process name.
    bool unnamed = name[0] == '\0' || std::strncmp(name, g_process_name, sizeof g_process_name) == 0;
    if (!unnamed) b.put(name);
    else b.put(is_main ? "main" : "<unnamed>");
}

// mkdir -p on a fixed buffer.
void make_parent_folders(const char* path) {
    char tmp[kPathMax];
    std::size_t n = std::strlen(path);
    if (n >= sizeof tmp) return;
    std::memcpy(tmp, path, n + 1);
    // Starts at 1 to skip the root slash; for /a/b/crash.log it makes /a and /a/b. mkdir errors
    // are ignored, since existing folders are the normal case and a real failure shows when the
    // file is opened.
    for (std::size_t i = 1; i < n; ++i) {
        if (tmp[i] != '/') continue;
        tmp[i] = '\0';
        mkdir(tmp, 0755);
        tmp[i] = '/';
    }
}

void write_report(const char* location, const char* message) {
    if (!file_logging()) return;
    const char* path = g_crash_path;
    if (!path[0]) return;

    Buf entry;
    entry.put("[");
    put_timestamp(entry);
    entry.put("] v");
    entry.put(kVersion);
    entry.put(" ");
    entry.put(g_platform);
    entry.put(" thread=");
    put_thread_name(entry);
    entry.put("\npanicked at ");
    entry.put(location);
    if (message) {
        entry.put(":\n");
        entry.put(message);
    }
    entry.put("\n\n");

    make_parent_folders(path);
    struct stat st{};
    if (stat(path, &st) == 0 && st.st_size > kCrashRotateAbove) {
        char rotated[kPathMax + 3];
        std::size_t n = std::strlen(path);
        std::memcpy(rotated, path, n);
        std::memcpy(rotated + n, ".1", 3);
        // Replaces an earlier .1 file, so at most one older file is kept.
        rename(path, rotated);
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::size_t off = 0;
    while (off < entry.len) {
        ssize_t w = write(fd, entry.data + off, entry.len - off);
        if (w <= 0) break;
        off += static_cast<std::size_t>(w);
    }
    close(fd);
}

void set_crash_path(const std::string& path) {
    // A path that is too long leaves the earlier one in place rather than storing a cut one.
    if (path.size() >= kPathMax) return;
    std::memcpy(g_crash_path, path.c_str(), path.size() + 1);
}

void fallback_path() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = (tmp && *tmp == '/') ? tmp : "/tmp";
    set_crash_path(dir + "/tidewire-crash.log");
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Same index as kFatalSignals; previous_action depends on that.
struct sigaction g_previous_actions[std::size(kFatalSignals)];

const struct sigaction* previous_action(int sig) {
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        if (kFatalSignals[i] == sig) return &g_previous_actions[i];
    }
    return nullptr;
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

void on_fatal_signal(int sig) {
    // A report already written (panic, terminate) ends in abort(): do not write twice.
    if (!g_reporting.exchange(true)) {
        Buf msg;
        msg.put("fatal signal ");
        msg.put(signal_name(sig));
        msg.data[msg.len < sizeof msg.data ? msg.len : sizeof msg.data - 1] = '\0';
        write_report("<signal handler>", msg.data);
        Buf err;
        err.put("tidewire: fatal signal ");
        err.put(signal_name(sig));
        err.put("\n");
        (void)!write(STDERR_FILENO, err.data, err.len);
    }
    // Hand the signal to whatever handled it before us (the default action
    // unless someone else installed one) by restoring that and raising again.
    const struct sigaction* previous = previous_action(sig);
    if (previous) sigaction(sig, previous, nullptr);
    else signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so this one stays pending and reaches the
    // restored action once the handler returns.
    raise(sig);
}

void on_terminate() {
    if (!g_reporting.exchange(true)) {
        std::string text = "uncaught exception";
        // Rethrowing is the way to reach the exception's text, as an exception_ptr does not expose
        // the object.
        if (auto ep = std::current_exception()) {
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                text = e.what();
            } catch (...) {
                text = "uncaught exception of unknown type";
            }
        } else {
            text = "std::terminate called without an active exception";
        }
        write_report("<std::terminate>", text.c_str());
    }
    if (g_previous_terminate) g_previous_terminate();
    // Reached when there is no previous handler or it returned; a terminate handler must not
    // return.
    std::abort();
}

}  // namespace

void install_crash_hook() {
    std::call_once(g_install_once, [] {
        if (!g_folder_remembered.load()) fallback_path();
        // Takes the calling thread's name, which put_thread_name later treats as unnamed, so this
        // must run before that thread is renamed.
        prctl(PR_GET_NAME, reinterpret_cast<unsigned long>(g_process_name), 0, 0, 0);
        utsname u{};
        if (uname(&u) == 0) {
            std::string os = u.sysname;
            for (char& c : os) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::snprintf(g_platform, sizeof g_platform, "%s-%s", os.c_str(), u.machine);
        }
        // An alternate stack so a stack overflow can still be reported.
        static char alt_stack[64 * 1024];
        // sigaltstack covers the calling thread only. The buffer is static because it must outlive
        // this function, and the handler's frames put three 8 KB Bufs on it besides the path
        // buffers.
        stack_t ss{};
        ss.ss_sp = alt_stack;
        ss.ss_size = sizeof alt_stack;
        sigaltstack(&ss, nullptr);
        struct sigaction sa{};
        sa.sa_handler = on_fatal_signal;
        // SA_RESETHAND restores the default action on entry, so a repeat of the signal cannot loop
        // through the handler.
        sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
            sigaction(kFatalSignals[i], &sa, &g_previous_actions[i]);
        }
        g_previous_terminate = std::set_terminate(on_terminate);
    });
}

void remember_crash_folder(const std::filesystem::path& log_folder) {
    // The first folder wins. It replaces the fallback path when the hook is already installed.
    if (g_folder_remembered.exchange(true)) return;
    set_crash_path((log_folder / "crash.log").string());
}

std::filesystem::path crash_file_path() {
    if (!g_crash_path[0]) fallback_path();
    return g_crash_path;
}

void write_crash_report(const char* location, const char* message) {
    if (!g_crash_path[0]) fallback_path();
    write_report(location, message);
}

}  // namespace tidewire::app

namespace tidewire {

void panic(std::string_view message, SourceLocation where) {
    using namespace tidewire::app;
    std::string location = std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" +
                           std::to_string(where.column());
    std::string text(message);
    if (!g_reporting.exchange(true)) {
        // A panic may come before install_crash_hook has set a path.
        if (!g_crash_path[0]) fallback_path();
        write_report(location.c_str(), text.c_str());
    }
    // The usual panic output on standard error.
    Buf err;
    err.put("thread '");
    put_thread_name(err);
    err.put("' panicked at ");
    err.put(location.c_str());
    err.put(":\n");
    err.put(text.c_str());
    err.put("\n");
    (void)!write(STDERR_FILENO, err.data, err.len);
    std::abort();
}

}  // namespace tidewire
