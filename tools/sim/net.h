// Small POSIX socket helpers for the simulator: address parsing ("HOST:PORT",
// "[v6]:PORT" or a bare port for 127.0.0.1) and the sockets of each link kind.
// All failures come back as `CommandError` with code "error.sim.net" and a
// detail naming the address and the system error.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <string_view>
#include <utility>

#include "core/common/result.h"
#include "core/common/unique_fd.h"

namespace tidewire::sim {

using Fd = UniqueFd;

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    std::string text() const;  // "127.0.0.1:8080" or "[::1]:8080"
    bool operator==(const SocketAddress& other) const;
};

// Splits "HOST:PORT" / "[HOST]:PORT" / "PORT" and resolves it (numeric port).
Result<SocketAddress> resolve_address(std::string_view address);

Result<Fd> listen_tcp(const SocketAddress& address);
Result<Fd> connect_tcp(const SocketAddress& address, int timeout_ms);
Result<Fd> bind_udp(const SocketAddress& address);
Result<SocketAddress> local_address(int fd);

// Accepts one waiting connection (non-blocking); an empty Fd when none waits.
Fd accept_client(int listener, SocketAddress& peer);

void set_nonblocking(int fd);

// A pseudo-terminal pair in raw mode: the master end for the simulator and the
// slave's path for the program. The simulator keeps a slave descriptor open
// itself so the master never reports a hang-up while the program is away.
struct PtyPair {
    Fd master;
    Fd slave;
    std::string path;
};
Result<PtyPair> open_pty();

}  // namespace tidewire::sim
