// TCP client link: one connected socket; a clone is a duplicate of it.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "core/common/errno_text.h"
#include "core/transport/net.h"
#include "core/transport/open.h"
#include "core/transport/socket_io.h"
#include "core/transport/unique_fd.h"

namespace tidewire::transport {
namespace {

constexpr std::chrono::milliseconds kConnectTimeout{3000};

// Relies on open_tcp_client having made the socket blocking with a receive timeout: that is what
// lets read wait briefly for data and then report Timeout. Each clone owns its own descriptor for
// the same connection, so socket options and file status flags are common to all of them.
class TcpClientLink final : public Transport {
public:
    explicit TcpClientLink(UniqueFd fd) : fd_(std::move(fd)) {}

    ReadResult read(std::span<std::uint8_t> buffer) override {
        if (buffer.empty()) return {};
        ssize_t n = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
        return receive_result(n, errno);
    }

    Status write_all(std::span<const std::uint8_t> bytes) override {
        return send_all(fd_.get(), bytes);
    }

    Result<TransportPtr> try_clone() override {
        UniqueFd copy = duplicate_fd(fd_.get());
        if (!copy) return CommandError("error.serial.io", errno_text(errno));
        return TransportPtr(std::make_unique<TcpClientLink>(std::move(copy)));
    }

private:
    UniqueFd fd_;
};

// Connects a non-blocking socket, waiting at most `timeout`; 0 or the errno.
int connect_within(int fd, const SocketAddress& address, std::chrono::milliseconds timeout) {
    if (::connect(fd, address.get(), address.length) == 0) return 0;
    // EINPROGRESS is the normal answer of a non-blocking connect still under way; any other errno
    // is final.
    if (errno != EINPROGRESS) return errno;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remaining time is worked out afresh on every pass, so signals cannot stretch the
        // wait. Truncation to whole milliseconds makes a last fraction count as expired.
        if (left.count() <= 0) return ETIMEDOUT;
        pollfd p{fd, POLLOUT, 0};
        int rc = ::poll(&p, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return errno;
        if (rc == 0) return ETIMEDOUT;
        // Writable means only that the attempt has ended, not that it succeeded. SO_ERROR holds
        // the outcome: 0 when connected, or for instance ECONNREFUSED.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
        return err;
    }
}

}  // namespace

Result<TransportPtr> open_tcp_client(const std::string& rest) {
    const std::string text = trim_blanks(rest);
    auto address = resolve(rest);
    if (!address) return address.error();

    // Non-blocking for the connect alone, so that connect_within can bound the wait instead of
    // leaving it to the kernel's much longer timeout.
    UniqueFd fd(::socket(address->family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return CommandError("error.net.open", text + ": " + errno_text(errno));
    if (int err = connect_within(fd.get(), address.value(), kConnectTimeout); err != 0)
        return CommandError("error.net.open", text + ": " + errno_text(err));

    // Back to blocking mode, since on a non-blocking socket recv would ignore the receive timeout
    // and return at once, making a reader spin. Writes are unaffected: send_all asks for
    // non-blocking behaviour on each call.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !set_receive_timeout(fd.get(), kReceiveWait))
        return CommandError("error.net.open", errno_text(errno));
    set_no_delay(fd.get());  // a latency nicety; the link works without it
    return TransportPtr(std::make_unique<TcpClientLink>(std::move(fd)));
}

}  // namespace tidewire::transport
