/*
 * Runs socat to create two linked pseudo-terminals, reached through links in a fresh temporary
 * directory. The constructor returns early on failure and leaves ready() false, so tests must
 * check that first. pid_ and dir_ record what there is to undo, and the destructor ends the child
 * before it removes the directory.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/wait.h"

extern char** environ;

namespace tidewire::test_support {

PtyPair::PtyPair() {
    char pattern[] = "/tmp/tidewire-pty-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    port_ = dir_ + "/port";
    device_ = dir_ + "/device";
    const std::string log = dir_ + "/socat.log";
    std::string a = "pty,rawer,link=" + port_;
    std::string b = "pty,rawer,link=" + device_;
    const char* argv[] = {"socat", "-d", "-d", a.c_str(), b.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends socat's standard error to the log, which the wait below reads again on each round.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int rc = ::posix_spawnp(&pid_, "socat", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return;
    }
    // Both terminals are set up once socat says it starts relaying.
    ready_ = wait_until([&] {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("starting data transfer loop") != std::string::npos;
    });
}

void PtyPair::unplug() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Makes a second call do nothing, so the destructor after an explicit unplug() cannot
        // signal a process that has since been given this id.
        pid_ = -1;
    }
}

PtyPair::~PtyPair() {
    unplug();
    if (!dir_.empty()) {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

UniqueFd open_terminal(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

}  // namespace tidewire::test_support
