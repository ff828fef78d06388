// The serve host's checks on every request, kept free of networking so they
// can be tested alone: the access token, the Host header and the WebSocket
// Origin, and the mapping of a request target to an embedded asset path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewire::web {

class RequestGuard {
public:
    // `listen_host` is the address the server listens on (e.g. 127.0.0.1, ::1).
    RequestGuard(std::string listen_host, std::uint16_t port, std::string token);

    // The token from the target's query (`token=`) or the cookie header.
    bool token_ok(std::string_view target, std::string_view cookie_header) const;
    // Host must name the listening address, localhost or 127.0.0.1, with the port.
    bool host_ok(std::string_view host_header) const;
    // A WebSocket Origin must be this server's own origin (http://HOST:PORT).
    bool origin_ok(std::string_view origin_header) const;

    // The cookie that lets later requests of the page omit the token.
    std::string session_cookie() const;
    const std::string& token() const { return token_; }

private:
    std::vector<std::string> allowed_hosts_;  // "host:port" forms
    std::string token_;
};

// Equal-time comparison, so a wrong token leaks nothing through timing.
bool constant_time_equal(std::string_view a, std::string_view b);

// A fresh token of 128 random bits as 32 hex digits.
std::string random_token();

// The value of `key` in a query string or cookie list; nullopt when absent.
std::optional<std::string> query_param(std::string_view target, std::string_view key);
std::optional<std::string> cookie_value(std::string_view cookie_header, std::string_view key);

// Path part of a request target, without query; "/" becomes "/index.html".
// Never used to build a file-system path: only looked up in the embedded set.
std::string asset_path(std::string_view target);

inline constexpr std::string_view kTokenCookie = "tidewire_token";

}  // namespace tidewire::web
