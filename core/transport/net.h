// The network kinds of link: TCP server, TCP client and UDP. Each opener takes
// the address text after its prefix and fails with `error.net.open`, leaving no
// socket or thread behind.
#pragma once

#include <cstddef>
#include <string>

#include "core/transport/transport.h"

namespace tidewire::transport {

// Most clients a TCP server serves at a time; later connections are closed at
// once (and logged) until one of them leaves.
inline constexpr std::size_t kMaxTcpClients = 64;
// Received bytes a TCP server keeps queued for its reader (plus at most one
// 4096-byte chunk per client); while full, clients are not read.
inline constexpr std::size_t kTcpQueueLimit = 4 * 1024 * 1024;

// "host:port" to listen on. Up to kMaxTcpClients clients; their bytes arrive
// as one stream, writes go to every connected client. Threads "tcp-accept" and
// one "tcp-client" per client, stopped when the last handle is dropped.
Result<TransportPtr> open_tcp_server(const std::string& rest);

// "host:port" to connect to, waiting at most 3 s.
Result<TransportPtr> open_tcp_client(const std::string& rest);

// "LOCAL" or "LOCAL>host:port". LOCAL is a port number ("8081", "+8081": all
// IPv4 interfaces) or a full address. Without a target the peer is learned
// from the last datagram received.
Result<TransportPtr> open_udp(const std::string& rest);

// The address a UDP local part binds: a bare port number ("8081", "+8081",
// at most 65535) becomes "0.0.0.0:PORT"; any other text is used as it is.
std::string udp_local_address(const std::string& local);

}  // namespace tidewire::transport
