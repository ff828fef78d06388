// UDP link: a bound socket and one peer shared by all handles. With a target
// in the address the peer is fixed; otherwise it is the source of the last
// datagram received.
#include <sys/socket.h>

#include <cerrno>
#include <mutex>
#include <optional>

#include "core/common/errno_text.h"
#include "core/transport/net.h"
#include "core/transport/open.h"
#include "core/transport/socket_io.h"
#include "core/transport/unique_fd.h"

namespace tidewire::transport {
namespace {

// One instance serves a handle and all its clones, so a peer learned by one handle's read is used
// by another's write. The mutex guards `address`, since clones may run on different threads.
struct UdpPeer {
    std::mutex mutex;
    std::optional<SocketAddress> address;
    // Set only in open_udp, before the first handle exists.
    bool fixed = false;
};

class UdpLink final : public Transport {
public:
    UdpLink(UniqueFd fd, std::shared_ptr<UdpPeer> peer) : fd_(std::move(fd)), peer_(std::move(peer)) {}

    ReadResult read(std::span<std::uint8_t> buffer) override {
        // A zero-length receive would still take a datagram off the queue and lose its bytes.
        if (buffer.empty()) return {};
        sockaddr_storage from{};
        socklen_t from_length = sizeof from;
        ssize_t n = ::recvfrom(fd_.get(), buffer.data(), buffer.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &from_length);
        int err = errno;
        if (n >= 0) {
            // An empty datagram counts too: a remote end can make itself the peer without sending
            // data.
            learn_peer(from, from_length);
            // UDP has no end of stream: an empty datagram carries nothing to
            // deliver and the socket stays usable.
            if (n == 0) return {ReadStatus::Timeout, 0, {}};
            return {ReadStatus::Data, static_cast<std::size_t>(n), {}};
        }
        // Linux reports an earlier datagram's ICMP "port unreachable" on a
        // later receive; the link carries on.
        if (err == ECONNREFUSED || err == ECONNRESET) return {ReadStatus::Timeout, 0, {}};
        return receive_result(n, err);
    }

    Status write_all(std::span<const std::uint8_t> bytes) override {
        std::optional<SocketAddress> to;
        {
            // The address is copied out so that the lock is not held during sendto and a clone's
            // read can still update the peer.
            std::lock_guard lock(peer_->mutex);
            to = peer_->address;
        }
        if (!to) return CommandError("error.serial.io", "no UDP peer yet");
        for (;;) {
            ssize_t n = ::sendto(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL, to->get(), to->length);
            // A datagram goes out whole or not at all, so there is no remainder to send; only an
            // interrupted call is repeated.
            if (n >= 0) return ok_status();
            if (errno == EINTR) continue;
            return CommandError("error.serial.io", errno_text(errno));
        }
    }

    Result<TransportPtr> try_clone() override {
        UniqueFd copy = duplicate_fd(fd_.get());
        if (!copy) return CommandError("error.serial.io", errno_text(errno));
        // Both descriptors refer to the same socket, so each datagram reaches just one handle,
        // whichever reads first.
        return TransportPtr(std::make_unique<UdpLink>(std::move(copy), peer_));
    }

private:
    void learn_peer(const sockaddr_storage& from, socklen_t length) {
        std::lock_guard lock(peer_->mutex);
        if (!peer_->fixed && length > 0)
            peer_->address = SocketAddress::from(reinterpret_cast<const sockaddr*>(&from), length);
    }

    UniqueFd fd_;
    std::shared_ptr<UdpPeer> peer_;
};

}  // namespace

// A bare port, "9000" or "+9000", becomes that port on every IPv4 interface; other text, such as
// "host:9000", is returned as given.
std::string udp_local_address(const std::string& local) {
    std::string_view digits = local;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return local;
    unsigned long value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Checked after each digit, so a long run of digits cannot overflow `value`; "70000" is
        // returned unchanged.
        if (value > 65535) return local;
    }
    return "0.0.0.0:" + std::to_string(value);
}

// "9000>host:7" binds port 9000 and fixes the peer to host:7; "9000" and "9000>" bind only and
// leave the peer to be learned.
Result<TransportPtr> open_udp(const std::string& rest) {
    auto arrow = rest.find('>');
    std::string local_part = rest.substr(0, arrow);
    std::string target_part = arrow == std::string::npos ? std::string() : rest.substr(arrow + 1);

    auto peer = std::make_shared<UdpPeer>();
    if (!trim_blanks(target_part).empty()) {
        auto target = resolve(target_part);
        if (!target) return target.error();
        peer->address = target.value();
        peer->fixed = true;
    }

    const std::string local_text = udp_local_address(trim_blanks(local_part));
    auto local = resolve(local_text);
    if (!local) return local.error();
    UniqueFd fd(::socket(local->family(), SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd || ::bind(fd.get(), local->get(), local->length) != 0)
        return CommandError("error.net.open", local_text + ": " + errno_text(errno));
    // Without a timeout a read would block until a datagram came. The option belongs to the
    // socket, so clones have it too.
    if (!set_receive_timeout(fd.get(), kReceiveWait))
        return CommandError("error.net.open", errno_text(errno));
    return TransportPtr(std::make_unique<UdpLink>(std::move(fd), std::move(peer)));
}

}  // namespace tidewire::transport
