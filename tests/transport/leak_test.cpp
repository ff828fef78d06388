// Failed opens leave nothing behind, and a dropped link takes its threads and
// sockets with it. Counted from /proc/self: descriptors and threads.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "core/transport/open.h"
#include "tests/transport/test_support.h"

namespace tidewire::transport {
namespace {

using namespace testing;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizer runtimes start helper threads of their own at any time, so the
// process's thread total is only compared in plain builds.
constexpr bool kCountThreads = false;
#else
constexpr bool kCountThreads = true;
#endif

// The member initialisers do the counting, so declaring a Counts takes a snapshot at that moment
// and Counts{} in a comparison means "now".
struct Counts {
    std::size_t fds = open_fd_count();
    // A constant 0 keeps the comparisons valid in sanitizer builds, where only descriptors then
    // matter.
    std::size_t threads = kCountThreads ? thread_count() : 0;
    bool operator==(const Counts&) const = default;
};

TEST(Leaks, FailedOpensLeaveNoDescriptorOrThread) {
    PtyPair pty;
    ASSERT_TRUE(pty.ready());
    // Held open for the whole test, so that opening the same port again reports it busy. The
    // server and the UDP socket below occupy their ports for the same purpose.
    auto holder = open(pty.port(), default_config());
    ASSERT_TRUE(holder.ok()) << holder.error().detail;
    const auto tcp_port = free_port(SOCK_STREAM);
    TransportPtr server = open("TCP-S:127.0.0.1:" + std::to_string(tcp_port), default_config()).value();
    UniqueFd udp_taken = udp_bind(0);
    const std::string udp_busy = "127.0.0.1:" + std::to_string(local_port(udp_taken.get()));
    // The probing socket is closed again, so nothing listens on this port and a connection is
    // refused.
    const std::string refused = "127.0.0.1:" + std::to_string(free_port(SOCK_STREAM));

    struct Case {
        std::string address;
        std::string code;
    };
    // The failures come at different stages: a name that does not resolve, a port already taken, a
    // refused connection. /dev/null does open, but it is no terminal, so it fails on its settings.
    const Case cases[] = {
        {pty.port(), "error.serial.busy"},           {"/dev/tidewire-no-such-port", "error.serial.missing"},
        {"/dev/null", "error.serial.config"},        {"TCP-S:127.0.0.1:" + std::to_string(tcp_port), "error.net.open"},
        {"TCP-S:no such host!:1", "error.net.open"}, {"TCP-C:" + refused, "error.net.open"},
        {"UDP:" + udp_busy, "error.net.open"},       {"UDP:0>no such host!:80", "error.net.open"},
    };
    for (const auto& c : cases) {
        // Taken after the holders above exist, so they cancel out. Ten attempts make a leak of one
        // descriptor per open show as a difference of ten.
        const Counts before;
        for (int i = 0; i < 10; ++i) {
            auto link = open(c.address, default_config());
            ASSERT_FALSE(link.ok()) << c.address;
            EXPECT_EQ(link.error().code, c.code) << c.address << ": " << link.error().detail;
        }
        const Counts after;
        EXPECT_EQ(after.fds, before.fds) << c.address;
        EXPECT_EQ(after.threads, before.threads) << c.address;
    }
}

TEST(Leaks, DroppingAServerStopsItsThreadsAndClosesItsSockets) {
    const std::size_t fds_before = open_fd_count();
    const auto port = free_port(SOCK_STREAM);
    {
        TransportPtr server = open("TCP-S:127.0.0.1:" + std::to_string(port), default_config()).value();
        auto clone = server->try_clone();
        ASSERT_TRUE(clone.ok());
        UniqueFd a = tcp_connect(port);
        UniqueFd b = tcp_connect(port);
        ASSERT_TRUE(send_text(a.get(), "a") && send_text(b.get(), "b"));
        // connect() can succeed before the server has accepted, so reading a byte from each client
        // proves that both are being served before the threads are counted.
        EXPECT_EQ(read_bytes(*server, 2).size(), 2u);
        EXPECT_EQ(threads_named("tcp-accept"), 1u);
        EXPECT_EQ(threads_named("tcp-client"), 2u);
        // One client leaves while the server runs: its thread ends without the link ending.
        a.reset();
        // The server notices the closed client in its own time, hence the wait.
        EXPECT_TRUE(wait_until([&] { return threads_named("tcp-client") == 1; }));
        EXPECT_EQ(threads_named("tcp-accept"), 1u);
    }
    // No wait here: the threads must be gone once the server and its clone have been destroyed at
    // the end of the block.
    EXPECT_EQ(threads_named("tcp-accept"), 0u);
    EXPECT_EQ(threads_named("tcp-client"), 0u);
    EXPECT_EQ(open_fd_count(), fds_before);
}

TEST(Leaks, DroppingOtherLinksClosesThem) {
    const Counts before;
    {
        PtyPair pty;
        ASSERT_TRUE(pty.ready());
        // Includes what the PtyPair itself holds, so the comparison after the block sees only the
        // port and its clone.
        const Counts with_socat;
        {
            auto port = open(pty.port(), default_config());
            ASSERT_TRUE(port.ok());
            auto clone = port.value()->try_clone();
            ASSERT_TRUE(clone.ok());
        }
        EXPECT_EQ(Counts{}, with_socat);
        const auto udp_port = free_port(SOCK_DGRAM);
        // No accept is needed: the kernel completes the client's connection from the listen
        // backlog.
        UniqueFd listener = tcp_listen(free_port(SOCK_STREAM));
        const std::string tcp = "TCP-C:127.0.0.1:" + std::to_string(local_port(listener.get()));
        const Counts with_listener;
        for (const std::string& address : {tcp, "UDP:127.0.0.1:" + std::to_string(udp_port)}) {
            auto link = open(address, default_config());
            ASSERT_TRUE(link.ok()) << address;
            auto clone = link.value()->try_clone();
            ASSERT_TRUE(clone.ok());
        }
        listener.reset();
    }
    // The PtyPair is destroyed as well by now, so the counts must be back to where the test began.
    EXPECT_EQ(Counts{}, before);
}

}  // namespace
}  // namespace tidewire::transport
