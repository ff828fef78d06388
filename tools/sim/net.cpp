/*
 * Turns address text into socket addresses and opens the descriptors the simulator works with: TCP
 * listeners and connections, UDP sockets and a raw pseudo-terminal. Text goes through
 * resolve_address first, and its result is what listen_tcp, connect_tcp and bind_udp take.
 * Descriptors are held in Fd objects from the moment they are opened, so early error returns need
 * no cleanup code of their own. Sockets are created non-blocking, so callers must expect reads and
 * writes that report they would block.
 */
#include "tools/sim/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace tidewire::sim {

namespace {

constexpr const char* kCode = "error.sim.net";

CommandError sys_error(std::string_view what, int err) {
    return CommandError(kCode, std::string(what) + ": " + std::strerror(err));
}

}  // namespace

std::string SocketAddress::text() const {
    char host[INET6_ADDRSTRLEN] = "?";
    unsigned port = 0;
    if (storage.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    if (storage.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    return "?";
}

bool SocketAddress::operator==(const SocketAddress& other) const {
    return length == other.length && std::memcmp(&storage, &other.storage, length) == 0;
}

Result<SocketAddress> resolve_address(std::string_view address) {
    std::string host = "127.0.0.1";
    std::string_view port_text = address;
    if (!address.empty() && address.front() == '[') {
        const auto close = address.find(']');
        if (close == std::string_view::npos || close + 1 >= address.size() || address[close + 1] != ':')
            return CommandError(kCode, "bad address \"" + std::string(address) + "\" (expected [HOST]:PORT)");
        // For [::1]:8080 the bracket closes at index 4, so the host is the 3 characters from index
        // 1 and the port text starts at index 6.
        host = std::string(address.substr(1, close - 1));
        port_text = address.substr(close + 2);
    } else if (const auto colon = address.rfind(':'); colon != std::string_view::npos) {
        host = std::string(address.substr(0, colon));
        port_text = address.substr(colon + 1);
        // An IPv6 host without brackets is ambiguous: ::1:80 would split at the last colon into
        // host ::1 and port 80, yet it is also a valid address as a whole.
        if (host.find(':') != std::string::npos)
            return CommandError(kCode, "bad address \"" + std::string(address) + "\" (write IPv6 hosts as [HOST]:PORT)");
    }
    unsigned port = 0;
    const auto* end = port_text.data() + port_text.size();
    auto [ptr, ec] = std::from_chars(port_text.data(), end, port);
    // from_chars stops at the first non-digit, so the ptr test is what rejects 80x. A number too
    // large for unsigned sets ec, while 70000 parses and then fails the range test. The host test
    // catches input such as :80.
    if (port_text.empty() || ec != std::errc() || ptr != end || port > 65535 || host.empty())
        return CommandError(kCode, "bad address \"" + std::string(address) + "\" (expected HOST:PORT with a port 0-65535)");

    // No socket type is set, since the result serves both TCP and UDP. The port is already a
    // number, so AI_NUMERICSERV spares a service-name lookup. Of the addresses found, only the
    // first is used.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        return CommandError(kCode, "cannot resolve \"" + host + "\": " + gai_strerror(rc));
    SocketAddress result;
    std::memcpy(&result.storage, found->ai_addr, found->ai_addrlen);
    result.length = found->ai_addrlen;
    freeaddrinfo(found);
    return result;
}

void set_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

Result<Fd> listen_tcp(const SocketAddress& address) {
    Fd fd(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return sys_error("socket", errno);
    const int one = 1;
    // Lets a restarted simulator bind its port again while old connections linger in TIME_WAIT.
    setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd.get(), address.get(), address.length) != 0)
        return sys_error("cannot listen on " + address.text(), errno);
    if (::listen(fd.get(), 16) != 0) return sys_error("cannot listen on " + address.text(), errno);
    return fd;
}

Result<Fd> connect_tcp(const SocketAddress& address, int timeout_ms) {
    Fd fd(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return sys_error("socket", errno);
    // A non-blocking connect usually returns EINPROGRESS and finishes later. The socket turns
    // writable on success and on failure alike, so SO_ERROR has to be read to tell them apart. An
    // interrupted poll starts again with the full timeout.
    if (::connect(fd.get(), address.get(), address.length) != 0) {
        if (errno != EINPROGRESS) return sys_error("cannot connect to " + address.text(), errno);
        pollfd p{fd.get(), POLLOUT, 0};
        int rc;
        do rc = ::poll(&p, 1, timeout_ms); while (rc < 0 && errno == EINTR);
        if (rc == 0) return sys_error("cannot connect to " + address.text(), ETIMEDOUT);
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) return sys_error("cannot connect to " + address.text(), err);
    }
    const int one = 1;
    // Without this, Nagle's algorithm could hold back small frames until earlier data is
    // acknowledged, which would bunch up a paced stream.
    setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

Result<Fd> bind_udp(const SocketAddress& address) {
    Fd fd(::socket(address.storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return sys_error("socket", errno);
    if (::bind(fd.get(), address.get(), address.length) != 0)
        return sys_error("cannot bind UDP " + address.text(), errno);
    return fd;
}

Result<SocketAddress> local_address(int fd) {
    SocketAddress address;
    // The kernel reads length as the buffer size and overwrites it with the real address size, so
    // it must be set before the call.
    address.length = sizeof address.storage;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address.storage), &address.length) != 0)
        return sys_error("getsockname", errno);
    return address;
}

Fd accept_client(int listener, SocketAddress& peer) {
    peer.length = sizeof peer.storage;
    Fd fd(::accept4(listener, reinterpret_cast<sockaddr*>(&peer.storage), &peer.length,
                    SOCK_CLOEXEC | SOCK_NONBLOCK));
    // A failed accept4 also gives an empty Fd, so the return value alone does not tell an error
    // from an empty queue.
    if (fd) {
        const int one = 1;
        setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

Result<PtyPair> open_pty() {
    PtyPair pair;
    pair.master = Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!pair.master) return sys_error("posix_openpt", errno);
    if (grantpt(pair.master.get()) != 0 || unlockpt(pair.master.get()) != 0)
        return sys_error("unlockpt", errno);
    char name[128];
    // ptsname_r returns the error number itself, so rc is passed on instead of errno.
    if (int rc = ptsname_r(pair.master.get(), name, sizeof name); rc != 0) return sys_error("ptsname", rc);
    pair.path = name;
    // Has to follow unlockpt, because opening a slave that is still locked fails.
    pair.slave = Fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pair.slave) return sys_error("cannot open " + pair.path, errno);
    // Raw: no echo, no line editing, no CR/LF translation, 8 data bits.
    termios tio{};
    if (tcgetattr(pair.slave.get(), &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(pair.slave.get(), TCSANOW, &tio);
    }
    return pair;
}

}  // namespace tidewire::sim
