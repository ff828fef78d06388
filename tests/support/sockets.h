// Plain loopback sockets standing in for the far side of a network link.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/common/unique_fd.h"

namespace tidewire::test_support {

// A port number that was free a moment ago on 127.0.0.1 (or ::1).
std::uint16_t free_port(int type, int family = AF_INET);

UniqueFd tcp_connect(std::uint16_t port, int family = AF_INET);
UniqueFd tcp_listen(std::uint16_t port, int backlog = 16);
UniqueFd udp_bind(std::uint16_t port, int family = AF_INET);  // port 0: any
std::uint16_t local_port(int fd);
bool send_text(int fd, std::string_view text);
bool udp_send_to(int fd, std::uint16_t port, std::string_view text, int family = AF_INET);
// One datagram, or an empty text with `got` false.
std::string receive_datagram(int fd, bool& got, std::chrono::milliseconds limit = std::chrono::seconds(5));

// A TCP server on 127.0.0.1 with an ephemeral port, or a given one (a server
// restarted on the port it had).
class LoopbackListener {
public:
    explicit LoopbackListener(std::uint16_t port = 0);
    bool ok() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    // The next client, or an empty UniqueFd when none came within `limit`.
    UniqueFd accept(std::chrono::milliseconds limit) const;

private:
    UniqueFd fd_;
    std::uint16_t port_ = 0;
};

}  // namespace tidewire::test_support
