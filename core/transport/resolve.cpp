/*
 * Turns "host:port" text into a socket address and gives such addresses a port, a text form and
 * equality. `resolve` trims the text, splits and checks it without any lookup, then asks the
 * system resolver and keeps the first answer. The result is a self-contained copy, so it outlives
 * the resolver's list.
 */
#include "core/transport/resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <algorithm>

#include "core/common/errno_text.h"
#include "core/transport/open.h"

namespace tidewire::transport {
namespace {

// After a successful split the port is one to five digits with a value up to 65535; it stays text
// because `getaddrinfo` takes text.
struct HostPort {
    std::string host;
    std::string port;
};

// Splits "host:port" and "[v6]:port"; the reason text on failure.
Result<HostPort> split_host_port(const std::string& text) {
    const CommandError bad_address("error.net.open", text + ": invalid socket address");
    std::string host;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return bad_address;
        // For "[::1]:80" the bracket closes at 4, so the host is the 3 characters from 1, "::1",
        // and the port starts at 6.
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        // The last colon splits, so an unbracketed "::1:80" gives host "::1" and port "80".
        auto colon = text.rfind(':');
        if (colon == std::string::npos) return bad_address;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    bool digits = !port.empty() && port.size() <= 5 &&
                  port.find_first_not_of("0123456789") == std::string::npos;
    // The five-digit limit is checked first, so `std::stoul` sees only digits and cannot overflow;
    // "99999" gets this far and is rejected by value.
    if (!digits || std::stoul(port) > 65535)
        return CommandError("error.net.open", text + ": invalid port value");
    return HostPort{std::move(host), std::move(port)};
}

}  // namespace

SocketAddress SocketAddress::from(const sockaddr* address, socklen_t length) {
    SocketAddress out;
    // The length is capped at the storage size, which keeps the copy below within bounds.
    out.length = std::min<socklen_t>(length, sizeof(out.storage));
    std::memcpy(&out.storage, address, out.length);
    return out;
}

std::uint16_t SocketAddress::port() const {
    if (family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    if (family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return 0;
}

std::string SocketAddress::to_string() const {
    // Sized for the longest IPv6 text, which also covers IPv4.
    char host[INET6_ADDRSTRLEN] = {};
    if (family() == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(port());
    }
    if (family() == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(port());
    }
    return "?";
}

// The IP families are compared field by field, so padding bytes cannot make equal addresses
// differ. An IPv4 address never equals its IPv6-mapped form, because the families differ.
bool SocketAddress::operator==(const SocketAddress& other) const {
    if (family() != other.family() || port() != other.port()) return false;
    if (family() == AF_INET) {
        return reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(&other.storage)->sin_addr.s_addr;
    }
    if (family() == AF_INET6) {
        auto a = reinterpret_cast<const sockaddr_in6*>(&storage);
        auto b = reinterpret_cast<const sockaddr_in6*>(&other.storage);
        // The same link-local address on two interfaces names different peers, so the scope must
        // match as well.
        return std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0 &&
               a->sin6_scope_id == b->sin6_scope_id;
    }
    return length == other.length && std::memcmp(&storage, &other.storage, length) == 0;
}

Result<SocketAddress> resolve(const std::string& address) {
    const std::string text = trim_blanks(address);
    auto parts = split_host_port(text);
    if (!parts) return parts.error();

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
    // The port is already known to be digits, so no service name lookup is wanted.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(parts->host.c_str(), parts->port.c_str(), &hints, &found);
    if (rc != 0) {
        // `EAI_SYSTEM` means the real cause is in `errno`, which is read before another call can
        // change it.
        std::string reason = rc == EAI_SYSTEM ? errno_text(errno) : ::gai_strerror(rc);
        return CommandError("error.net.open", text + ": " + reason);
    }
    // Ownership starts only after success, and the list is then freed on both returns below.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    if (found == nullptr || found->ai_addr == nullptr) return CommandError("error.net.open", text);
    return SocketAddress::from(found->ai_addr, found->ai_addrlen);
}

}  // namespace tidewire::transport
