/*
 * Decides from strings alone whether a request may be served. The constructor fixes the accepted
 * host:port forms and the token, and the checks afterwards only read them. token_ok gets its
 * candidates from query_param and cookie_value, and origin_ok strips the scheme and reuses
 * host_ok, so Host and Origin follow one list. random_token also supplies the ids of the download
 * store.
 */
#include "shell/web/request_guard.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace tidewire::web {

namespace {

// The colons of an IPv6 address would run into the port: `::1` must become `[::1]` before `:8080`
// is added.
std::string bracket_if_ipv6(const std::string& host) {
    if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
    return host;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        // `%41` gives 4 * 16 + 1 = 65, the letter `A`. A `%` without two hex digits after it, as
        // in `%4` or `%zz`, is kept as it stands.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else if (s[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

// `port` must be the one really bound, so when the system picks the port, the guard can only be
// built after binding.
RequestGuard::RequestGuard(std::string listen_host, std::uint16_t port, std::string token)
    : token_(std::move(token)) {
    const std::string p = ":" + std::to_string(port);
    allowed_hosts_.push_back(bracket_if_ipv6(listen_host) + p);
    allowed_hosts_.push_back("localhost" + p);
    allowed_hosts_.push_back("127.0.0.1" + p);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    // Length is not secret (tokens have a fixed form); contents are.
    unsigned diff = static_cast<unsigned>(a.size() ^ b.size());
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    // Differences are gathered with OR instead of returning at the first one, so the time taken
    // does not show how many leading characters matched.
    for (std::size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

std::string random_token() {
    unsigned char bytes[16];
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    // A short read throws too, so a partly filled buffer never becomes a token.
    if (!urandom.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        throw std::runtime_error("cannot read /dev/urandom for the access token");
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        // High four bits first: 0x3f gives `3`, then `f`.
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::optional<std::string> query_param(std::string_view target, std::string_view key) {
    auto q = target.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(q + 1);
    if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
    while (!query.empty()) {
        auto amp = query.find('&');
        // Without a `&`, `amp` is npos and substr takes the whole rest; the same holds for `eq`
        // below.
        std::string_view pair = query.substr(0, amp);
        auto eq = pair.find('=');
        // The first match wins. In `/?a=1&token=x%2By` the key `token` gives `x+y`; a bare `token`
        // gives an empty string, not nullopt.
        if (percent_decode(pair.substr(0, eq)) == key)
            return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::optional<std::string> cookie_value(std::string_view header, std::string_view key) {
    while (!header.empty()) {
        auto semi = header.find(';');
        std::string_view part = trim(header.substr(0, semi));
        auto eq = part.find('=');
        // Unlike in query_param, nothing is percent-decoded, and a part without `=` is skipped.
        if (eq != std::string_view::npos && trim(part.substr(0, eq)) == key)
            return std::string(trim(part.substr(eq + 1)));
        if (semi == std::string_view::npos) break;
        header.remove_prefix(semi + 1);
    }
    return std::nullopt;
}

bool RequestGuard::token_ok(std::string_view target, std::string_view cookie_header) const {
    // A wrong token in the query does not end the check: the cookie is still tried.
    if (auto t = query_param(target, "token"); t && constant_time_equal(*t, token_)) return true;
    if (auto c = cookie_value(cookie_header, kTokenCookie); c && constant_time_equal(*c, token_)) return true;
    return false;
}

bool RequestGuard::host_ok(std::string_view host_header) const {
    host_header = trim(host_header);
    // The match is exact, port and letter case included; an empty header matches no entry and is
    // refused.
    for (const auto& h : allowed_hosts_)
        if (host_header == h) return true;
    return false;
}

bool RequestGuard::origin_ok(std::string_view origin) const {
    origin = trim(origin);
    constexpr std::string_view scheme = "http://";
    if (origin.substr(0, scheme.size()) != scheme) return false;
    return host_ok(origin.substr(scheme.size()));
}

std::string RequestGuard::session_cookie() const {
    // HttpOnly hides the token from page scripts; SameSite=Strict keeps browsers from sending it
    // with cross-site requests.
    return std::string(kTokenCookie) + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

std::string asset_path(std::string_view target) {
    auto end = target.find_first_of("?#");
    std::string path(target.substr(0, end));
    // `/?token=x` leaves `/` and `?token=x` leaves an empty path; both mean the start page. Other
    // paths are returned without percent-decoding.
    if (path.empty() || path == "/") return "/index.html";
    return path;
}

}  // namespace tidewire::web
