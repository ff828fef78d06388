#include "tests/transport/test_support.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace tidewire::transport::testing {
namespace {

std::size_t count_entries(const char* dir) {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        ++n;
    }
    return n;
}

sockaddr_storage loopback(std::uint16_t port, int family, socklen_t& length) {
    sockaddr_storage storage{};
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(port);
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(port);
        length = sizeof *a;
    }
    return storage;
}

bool wait_readable(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int rc = ::poll(&p, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR) continue;
        return rc > 0;
    }
}

}  // namespace

SerialConfig default_config() { return SerialConfig{}; }

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::size_t open_fd_count() { return count_entries("/proc/self/fd"); }
std::size_t thread_count() { return count_entries("/proc/self/task"); }

std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::vector<std::uint8_t> read_bytes(Transport& link, std::size_t count, std::chrono::milliseconds limit) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buffer(65536);
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
        ReadResult r = link.read(buffer);
        if (r.status == ReadStatus::Data) out.insert(out.end(), buffer.begin(), buffer.begin() + r.count);
        if (r.status == ReadStatus::End || r.status == ReadStatus::Failed) break;
    }
    return out;
}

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
        pid_ = -1;
    }
}

PtyPair::~PtyPair() {
    unplug();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::uint16_t free_port(int type, int family) {
    UniqueFd fd(::socket(family, type | SOCK_CLOEXEC, 0));
    socklen_t length = 0;
    sockaddr_storage address = loopback(0, family, length);
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return 0;
    return local_port(fd.get());
}

std::uint16_t local_port(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

UniqueFd tcp_connect(std::uint16_t port, int family) {
    UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    socklen_t length = 0;
    sockaddr_storage address = loopback(port, family, length);
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return UniqueFd();
    return fd;
}

UniqueFd tcp_listen(std::uint16_t port, int backlog) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    socklen_t length = 0;
    sockaddr_storage address = loopback(port, AF_INET, length);
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd.get(), backlog) != 0)
        return UniqueFd();
    return fd;
}

UniqueFd udp_bind(std::uint16_t port, int family) {
    UniqueFd fd(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    socklen_t length = 0;
    sockaddr_storage address = loopback(port, family, length);
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return UniqueFd();
    return fd;
}

bool send_text(int fd, std::string_view text) {
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

bool udp_send_to(int fd, std::uint16_t port, std::string_view text, int family) {
    socklen_t length = 0;
    sockaddr_storage address = loopback(port, family, length);
    return ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&address), length) ==
           static_cast<ssize_t>(text.size());
}

std::string receive_text(int fd, std::size_t count, std::chrono::milliseconds limit) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (out.size() < count && wait_readable(fd, deadline)) {
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - out.size()));
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

std::string receive_datagram(int fd, bool& got, std::chrono::milliseconds limit) {
    got = false;
    if (!wait_readable(fd, std::chrono::steady_clock::now() + limit)) return {};
    char buffer[65536];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) return {};
    got = true;
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace tidewire::transport::testing
