#include <gtest/gtest.h>

#include <set>

#include "shell/web/request_guard.h"

using namespace tidewire::web;

TEST(RequestGuard, Token) {
    RequestGuard g("127.0.0.1", 7878, "s3cret");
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
    RequestGuard g("127.0.0.1", 7878, "t");
    EXPECT_TRUE(g.host_ok("127.0.0.1:7878"));
    EXPECT_TRUE(g.host_ok("localhost:7878"));
    EXPECT_FALSE(g.host_ok("localhost"));
    EXPECT_FALSE(g.host_ok("127.0.0.1:7879"));
    EXPECT_FALSE(g.host_ok("evil.example:7878"));
    EXPECT_FALSE(g.host_ok(""));
    EXPECT_TRUE(g.origin_ok("http://127.0.0.1:7878"));
    EXPECT_TRUE(g.origin_ok("http://localhost:7878"));
    EXPECT_FALSE(g.origin_ok("http://evil.example:7878"));
    EXPECT_FALSE(g.origin_ok("https://127.0.0.1:7878.evil"));
    EXPECT_FALSE(g.origin_ok("null"));
    EXPECT_FALSE(g.origin_ok(""));

    RequestGuard v6("::1", 9000, "t");
    EXPECT_TRUE(v6.host_ok("[::1]:9000"));
    EXPECT_TRUE(v6.origin_ok("http://[::1]:9000"));
}

TEST(RequestGuard, AssetPathAndTokens) {
    EXPECT_EQ(asset_path("/"), "/index.html");
    EXPECT_EQ(asset_path("/?token=x"), "/index.html");
    EXPECT_EQ(asset_path("/assets/app.js?token=x#y"), "/assets/app.js");
    EXPECT_EQ(query_param("/p?a=1&token=a%2Bb", "token"), "a+b");
    EXPECT_EQ(cookie_value("x=1;  tidewire_token = v ", "tidewire_token"), "v");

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
    EXPECT_FALSE(constant_time_equal("abc", "ab"));
}
