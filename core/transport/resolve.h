// Socket addresses and the resolver every TCP and UDP opener uses.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "core/common/result.h"

namespace tidewire::transport {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    static SocketAddress from(const sockaddr* address, socklen_t length);

    int family() const { return storage.ss_family; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    std::uint16_t port() const;
    // "127.0.0.1:8080", "[::1]:9000"
    std::string to_string() const;

    // Same family, host and port.
    bool operator==(const SocketAddress& other) const;
};

// Host and port joined by a colon (the host a literal IPv4 address, a
// bracketed IPv6 address or a name), surrounding blanks ignored. The first
// address the system resolver answers; otherwise `error.net.open` with the
// trimmed text, ": " and the resolver's reason.
Result<SocketAddress> resolve(const std::string& address);

}  // namespace tidewire::transport
