/*
 * Asks the desktop's file manager over D-Bus to select an item and, if that fails, opens a folder
 * with xdg-open. Both steps go through `run_program`, which starts a child process, polls it until
 * a deadline and hands back its exit code or an error text.
 */
#include "app/file_reveal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "core/common/percent_encode.h"

extern char** environ;

namespace tidewire::app {

std::string file_uri(const std::filesystem::path& path) {
    std::string out = "file://";
    append_percent_encoded(out, path.string(), [](unsigned char c) {
        return std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    });
    return out;
}

// `argv` needs at least the program name. A child ended by a signal counts as an error, with exit
// code -1.
RunOutcome run_program(const std::vector<std::string>& argv, int timeout_ms) {
    // Borrowed pointers into `argv`, closed by the null that marks the end of the list.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper's chatter does not belong on our terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted here.
    if (rc != 0) return {-1, argv[0] + ": " + std::generic_category().message(rc)};

    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) return {WEXITSTATUS(status), {}};
            return {-1, argv[0] + " ended abnormally"};
        }
        if (r < 0 && errno != EINTR) return {-1, std::generic_category().message(errno)};
        // Tested after waitpid, so a child found finished still counts even when the deadline has
        // passed.
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, which would otherwise stay behind as a zombie.
            waitpid(pid, &status, 0);
            return {-1, argv[0] + " did not answer"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<std::string> reveal_in_file_manager(const std::filesystem::path& item) {
    // dbus-send gives up on the reply after 3 s, before the 5 s limit kills it. With the
    // fallback's 10 s the whole call can block for about 15 s.
    auto shown = run_program({"dbus-send", "--session", "--print-reply", "--reply-timeout=3000",
                              "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                              "org.freedesktop.FileManager1.ShowItems", "array:string:" + file_uri(item),
                              "string:"},
                             5000);
    if (shown.exit_code == 0) return std::nullopt;

    std::filesystem::path folder = std::filesystem::is_directory(item) ? item : item.parent_path();
    auto opened = run_program({"xdg-open", folder.string()}, 10000);
    if (opened.exit_code == 0) return std::nullopt;
    // `error` is filled when xdg-open could not be run, died from a signal or timed out; an
    // ordinary failure leaves only the exit code.
    if (!opened.error.empty()) return opened.error;
    return "xdg-open failed with exit code " + std::to_string(opened.exit_code);
}

}  // namespace tidewire::app
