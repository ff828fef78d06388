#include "app/update/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

extern char** environ;

namespace tidewire::update {

namespace {

CommandError fail(std::string detail) { return CommandError("error.update", std::move(detail)); }

std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

Status open_in_browser(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The browser gets a clean signal state and its own session: it must
    // outlive this program and must not inherit the serve host's blocked signals.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    std::string program = "xdg-open";
    auto argv = argv_of(program, {url});
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail("cannot run xdg-open: " + std::generic_category().message(rc));

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ok_status();
            if (WIFEXITED(status)) return fail("xdg-open failed with exit code " + std::to_string(WEXITSTATUS(status)));
            return fail("xdg-open ended abnormally");
        }
        if (r < 0 && errno != EINTR) return fail(std::string("xdg-open: ") + std::strerror(errno));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running: the browser itself. Collect it whenever it ends.
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without the collector it stays a zombie until this program ends.
    }
    return ok_status();
}

Result<RestartTarget> current_program() {
    RestartTarget target;
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && appimage[0] == '/') {
        target.program = appimage;
    } else {
        std::error_code ec;
        target.program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return fail("cannot find this program's file: " + ec.message());
    }
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    for (std::size_t start = 0; start < all.size();) {
        auto end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        words.emplace_back(all.substr(start, end - start));
        start = end + 1;
    }
    if (words.size() > 1) target.args.assign(words.begin() + 1, words.end());
    return target;
}

Status restart_after_exit(const RestartTarget& target) {
    std::string program = target.program.string();
    auto argv = argv_of(program, target.args);
    const pid_t parent = getpid();

    pid_t pid = fork();
    if (pid < 0) return fail(std::string("cannot start the restart watcher: ") + std::strerror(errno));
    if (pid > 0) return ok_status();

    // The watcher. Only async-signal-safe calls from here on: the parent has
    // other threads whose locks may be held in this copy.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaction(s, &dfl, nullptr);
    setsid();
    // Keep standard input and output (the serve host prints its address there);
    // hold nothing else of the old program (ports, sockets, files).
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
        for (int fd = 3; fd < 65536; ++fd) ::close(fd);
    }
    const struct timespec answer_time = {0, 300 * 1000 * 1000};
    nanosleep(&answer_time, nullptr);
    if (getppid() == parent) kill(parent, SIGTERM);
    const struct timespec pause = {0, 50 * 1000 * 1000};
    while (getppid() == parent) nanosleep(&pause, nullptr);
    execve(argv[0], argv.data(), environ);
    _exit(127);
}

}  // namespace tidewire::update
