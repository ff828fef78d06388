/*
 * Opens TCP and UDP sockets on the loopback interface only, for IPv4 or IPv6. loopback() builds
 * the address for each bind, connect and send, and local_port() reads back the number the kernel
 * picks when port 0 is bound. Failed setup comes back as port 0 or an empty UniqueFd rather than
 * an exception. The receiving side waits in wait_readable() first, so a silent peer costs a test
 * its time limit and no more.
 */
#include "tests/support/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <cerrno>

namespace tidewire::test_support {
namespace {

// sockaddr_storage is large and aligned enough for either family; `length` gets the size of the
// structure really filled in, which the socket calls expect. Any family but AF_INET6 is treated as
// IPv4.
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
        // The time left is worked out anew each round, so an interrupted poll does not stretch the
        // limit.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int rc = ::poll(&p, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR) continue;
        return rc > 0;
    }
}

}  // namespace

std::uint16_t free_port(int type, int family) {
    UniqueFd fd(::socket(family, type | SOCK_CLOEXEC, 0));
    socklen_t length = 0;
    sockaddr_storage address = loopback(0, family, length);
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return 0;
    // The port is read while the socket is still bound; closing it on return frees the number but
    // does not reserve it, so use it soon.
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
    // SO_REUSEADDR has to be set before bind. It lets a restarted server take its old port while
    // earlier connections still sit in TIME_WAIT.
    int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    socklen_t length = 0;
    sockaddr_storage address = loopback(port, AF_INET, length);
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd.get(), backlog) != 0)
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
    // MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that would end the
    // test process. A partial send counts as failure too.
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

bool udp_send_to(int fd, std::uint16_t port, std::string_view text, int family) {
    socklen_t length = 0;
    sockaddr_storage address = loopback(port, family, length);
    return ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&address), length) ==
           static_cast<ssize_t>(text.size());
}

std::string receive_datagram(int fd, bool& got, std::chrono::milliseconds limit) {
    got = false;
    if (!wait_readable(fd, std::chrono::steady_clock::now() + limit)) return {};
    // Larger than the biggest UDP payload over IPv4, 65507 bytes, so no such datagram is cut
    // short.
    char buffer[65536];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) return {};
    // An empty datagram is legal and gives an empty text, so only `got` tells it from a timeout.
    got = true;
    return std::string(buffer, static_cast<std::size_t>(n));
}

LoopbackListener::LoopbackListener(std::uint16_t port) : fd_(tcp_listen(port, 4)) {
    // port_ stays 0 when listening failed, and ok() relies on that.
    if (fd_) port_ = local_port(fd_.get());
}

UniqueFd LoopbackListener::accept(std::chrono::milliseconds limit) const {
    if (!wait_readable(fd_.get(), std::chrono::steady_clock::now() + limit)) return UniqueFd();
    return UniqueFd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

}  // namespace tidewire::test_support
