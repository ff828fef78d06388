/*
 * Starts a program with its output sent to a log file, then watches and ends it. The log is the
 * only channel back: wait_for_line polls it through lines_with and output, which read the whole
 * file afresh each time. pid_ holds the child's process id until running or stop reaps it, and -1
 * afterwards.
 */
#include "bench/e2e/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace tidewire::bench {

std::optional<ChildProcess> ChildProcess::start(const std::string& program,
                                                const std::vector<std::string>& args,
                                                const std::string& log_path, std::string& error) {
    // The pointers in argv point into these strings, so storage must be complete before the first
    // is taken and must outlive the spawn.
    std::vector<std::string> storage{program};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Descriptor 2 is a duplicate of 1, not a second open of the log, so both streams share one
    // file offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawn returns the error number itself, so rc goes to strerror, not errno.
        error = program + ": " + std::strerror(rc);
        return std::nullopt;
    }
    return ChildProcess(pid, log_path);
}

// The source is left with -1, so its destructor finds nothing to stop and the child has one owner.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), log_path_(std::move(other.log_path_)) {}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child lives and its id once it has ended, which
    // also reaps it. The system may then reuse that id, so pid_ is cleared before stop could
    // signal a stranger.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {  // up to 5 s to end on its own
        if (!running()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string ChildProcess::output() const {
    std::ifstream in(log_path_);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::string> ChildProcess::lines_with(const std::string& needle) const {
    std::vector<std::string> found;
    std::istringstream lines(output());
    std::string line;
    while (std::getline(lines, line))
        if (!lines.eof() && line.find(needle) != std::string::npos) found.push_back(line);
    return found;
}

std::optional<std::string> ChildProcess::wait_for_line(const std::string& needle,
                                                       std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Searching comes before the exit and time checks, so a line already in the log is found
        // even if the program has ended or patience is zero.
        if (auto found = lines_with(needle); !found.empty()) return found.front();
        if (!running() || std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace tidewire::bench
