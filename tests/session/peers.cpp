/*
 * Runs the real far ends a session talks to and lets a test act on them through plain POSIX calls.
 * A socat child links two pseudo-terminals under a private temporary directory, and a loopback
 * socket plays the server. A failed setup leaves an object whose ok() is false or whose descriptor
 * is negative, so a test must check before use. Two counters read /proc, which ties them to Linux.
 */
#include "tests/session/peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace tidewire::session::testing {

SocatPair::SocatPair() {
    char tmpl[] = "/tmp/tw-session-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    device_ = dir_ + "/device";
    peer_ = dir_ + "/peer";
    std::string a = "pty,raw,echo=0,link=" + device_;
    std::string b = "pty,raw,echo=0,link=" + peer_;
    std::vector<char*> argv = {const_cast<char*>("socat"), a.data(), b.data(), nullptr};
    pid_t pid = -1;
    // posix_spawnp returns an error number instead of setting errno; on failure pid_ stays -1, so
    // ok() is false.
    if (posix_spawnp(&pid, "socat", nullptr, nullptr, argv.data(), environ) != 0) return;
    pid_ = pid;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The spawn can return before socat has made its links, so both paths are awaited for up to 10
    // s; past that, unplug clears pid_ and ok() turns false.
    while (!(std::filesystem::exists(device_) && std::filesystem::exists(peer_))) {
        if (std::chrono::steady_clock::now() > until) {
            unplug();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void SocatPair::unplug() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Reaping the child leaves no zombie, and with pid_ at -1 a second call, such as the one
        // from the destructor, does nothing.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

SocatPair::~SocatPair() {
    unplug();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

Fd::~Fd() { reset(); }

Fd& Fd::operator=(Fd&& o) noexcept {
    if (this != &o) {
        reset();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool Fd::write_all(const std::vector<std::uint8_t>& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A non-blocking descriptor with a full buffer waits up to 100 ms for room and then tries
        // again with the bytes left.
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<std::uint8_t> Fd::read_some(std::size_t count, std::chrono::milliseconds timeout) const {
    std::vector<std::uint8_t> out;
    // The deadline is fixed once, so many small reads cannot stretch the timeout.
    auto until = std::chrono::steady_clock::now() + timeout;
    while (out.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        std::uint8_t buf[4096];
        ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - out.size()));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

Fd open_peer_terminal(const std::string& path) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return Fd(fd);
}

LoopbackListener::LoopbackListener(std::uint16_t port) {
    fd_ = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Lets a restarted listener bind its old port while closed connections still linger on it.
    int one = 1;
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    if (::listen(fd_.get(), 4) != 0) return;
    socklen_t len = sizeof addr;
    ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    // With port 0 the kernel picks one, read back here. port_ is set after bind and listen
    // succeeded, so a nonzero port means a listening socket.
    port_ = ntohs(addr.sin_port);
}

Fd LoopbackListener::accept(std::chrono::milliseconds timeout) const {
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return Fd();
    return Fd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

std::size_t count_descriptors() {
    std::size_t n = 0;
    std::error_code ec;
    // The walk opens a descriptor of its own, which is counted too, so compare two counts instead
    // of reading one as exact.
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

std::size_t count_threads_named(const std::string& name) {
    std::size_t n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string line;
        // Linux keeps 15 characters of a thread name, so a longer name does not match. A thread
        // whose file can no longer be read is passed over.
        if (std::getline(comm, line) && line == name) ++n;
    }
    return n;
}

Fd connect_loopback(std::uint16_t port) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Fd();
    return fd;
}

}  // namespace tidewire::session::testing
