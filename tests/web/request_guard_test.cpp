/*
 * Checks the rules that decide whether an HTTP request may reach the local server: the token in
 * the query or cookie, and the Host and Origin headers. Tables pair each input with the expected
 * verdict, with near misses next to the accepted forms. The last test covers the helpers for
 * paths, parameters, cookies, token creation and comparison.
 */
#include <gtest/gtest.h>

#include <set>

#include "shell/web/request_guard.h"

using namespace tidewire::web;

TEST(RequestGuard, Token) {
    RequestGuard g("127.0.0.1", 7878, "s3cret");
    // Either source is enough alone. The refused rows cover an empty token, one character too few
    // or too many, and the right value under another name.
    struct Case {
        const char* target;
        const char* cookie;
        bool ok;
    } cases[] = {
        {"/?token=s3cret", "", true},
        {"/assets/a.js?x=1&token=s3cret", "", true},
        {"/", "tidewire_token=s3cret", true},
        {"/", "a=b; tidewire_token=s3cret; c=d", true},
        {"/", "", false},
        {"/?token=", "", false},
        {"/?token=s3cre", "", false},
        {"/?token=s3cret2", "", false},
        {"/?tok=s3cret", "", false},
        {"/", "tidewire_token=wrong", false},
        {"/", "other_token=s3cret", false},
    };
    for (const auto& c : cases) EXPECT_EQ(g.token_ok(c.target, c.cookie), c.ok) << c.target << " / " << c.cookie;
}

TEST(RequestGuard, HostAndOrigin) {
    const RequestGuard v4("127.0.0.1", 7878, "t");
    const RequestGuard v6("::1", 9000, "t");
    // Host and Origin share one verdict per row. The port must be present and match, the name
    // localhost is accepted for the IPv4 loopback guard, and an IPv6 address is written in
    // brackets.
    struct Case {
        const RequestGuard& guard;
        const char* host;
        const char* origin;
        bool ok;
    } cases[] = {
        {v4, "127.0.0.1:7878", "http://127.0.0.1:7878", true},
        {v4, "localhost:7878", "http://localhost:7878", true},
        {v6, "[::1]:9000", "http://[::1]:9000", true},
        {v4, "localhost", "http://localhost", false},
        {v4, "127.0.0.1:7879", "http://127.0.0.1:7879", false},
        {v4, "evil.example:7878", "http://evil.example:7878", false},
        {v4, "127.0.0.1:7878.evil", "https://127.0.0.1:7878.evil", false},
        {v4, "null", "null", false},
        {v4, "", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.guard.host_ok(c.host), c.ok) << c.host;
        EXPECT_EQ(c.guard.origin_ok(c.origin), c.ok) << c.origin;
    }
}

// Asset paths lose their query and fragment, a query value is percent-decoded (%2B becomes +), and
// spaces around a cookie's name and value are dropped.
TEST(RequestGuard, AssetPathAndTokens) {
    EXPECT_EQ(asset_path("/"), "/index.html");
    EXPECT_EQ(asset_path("/?token=x"), "/index.html");
    EXPECT_EQ(asset_path("/assets/app.js?token=x#y"), "/assets/app.js");
    EXPECT_EQ(query_param("/p?a=1&token=a%2Bb", "token"), "a+b");
    EXPECT_EQ(cookie_value("x=1;  tidewire_token = v ", "tidewire_token"), "v");

    // A set drops duplicates, so a final size of 4 means that the four tokens all differ.
    std::set<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        auto t = random_token();
        EXPECT_EQ(t.size(), 32u);  // 128 bits
        EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_TRUE(constant_time_equal("abc", "abc"));
    EXPECT_FALSE(constant_time_equal("abc", "abd"));
    // A prefix must not count as equal, so the length matters too.
    EXPECT_FALSE(constant_time_equal("abc", "ab"));
}
