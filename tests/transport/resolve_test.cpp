/*
 * Checks resolve(), which turns host-and-port text into a socket address, with tables of inputs
 * and direct comparisons. Accepted texts are compared by their printed form, which shows that
 * blanks around them are dropped. Refused texts are checked by error code and by how the detail
 * begins.
 */
#include <gtest/gtest.h>

#include "core/transport/open.h"
#include "core/transport/resolve.h"

namespace tidewire::transport {
namespace {

TEST(Resolve, LiteralAndNamedAddresses) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"127.0.0.1:8080", "127.0.0.1:8080"},
        {"  127.0.0.1:80 \t", "127.0.0.1:80"},
        {"0.0.0.0:0", "0.0.0.0:0"},
        {"[::1]:9000", "[::1]:9000"},
        {"[::]:8080", "[::]:8080"},
        {"127.0.0.1:65535", "127.0.0.1:65535"},
    };
    for (const auto& c : cases) {
        auto address = resolve(c.text);
        // The streamed text is evaluated only when the assertion fails, so error() is not called
        // on a successful result.
        ASSERT_TRUE(address.ok()) << c.text << ": " << address.error().detail;
        EXPECT_EQ(address->to_string(), c.expected);
    }
    // Names go through the system resolver (localhost comes from /etc/hosts).
    auto local = resolve("localhost:8080");
    ASSERT_TRUE(local.ok()) << local.error().detail;
    EXPECT_EQ(local->port(), 8080);
}

TEST(Resolve, FailuresNameTheAddressThenTheReason) {
    struct Case {
        std::string text;
        std::string detail;  // start of the detail
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1: invalid socket address"},
        {" [::1]:", "[::1]:: invalid port value"},
        {"[::1:80", "[::1:80: invalid socket address"},
        {"127.0.0.1:99999", "127.0.0.1:99999: invalid port value"},
        {"127.0.0.1:http", "127.0.0.1:http: invalid port value"},
        // glibc refuses a host name with blanks and "!" without asking a DNS
        // server, so this never leaves the machine.
        {"no such host!:80", "no such host!:80: "},
    };
    for (const auto& c : cases) {
        auto address = resolve(c.text);
        ASSERT_FALSE(address.ok()) << c.text;
        EXPECT_EQ(address.error().code, "error.net.open");
        // Searching backwards from position 0 can match only there, so a result of 0 means "starts
        // with". For " [::1]:" the detail starts "[::1]:: ": the blank is gone, and the last colon
        // separates the address from the reason.
        EXPECT_EQ(address.error().detail.rfind(c.detail, 0), 0u) << address.error().detail;
    }
}

TEST(Resolve, AddressesCompareByFamilyHostAndPort) {
    EXPECT_EQ(resolve("127.0.0.1:80").value(), resolve(" 127.0.0.1:80").value());
    EXPECT_FALSE(resolve("127.0.0.1:80").value() == resolve("127.0.0.1:81").value());
    EXPECT_FALSE(resolve("127.0.0.1:80").value() == resolve("127.0.0.2:80").value());
    // Same port and both loopback, so only the family and its host bytes tell these two apart.
    EXPECT_FALSE(resolve("[::1]:80").value() == resolve("127.0.0.1:80").value());
}

}  // namespace
}  // namespace tidewire::transport
