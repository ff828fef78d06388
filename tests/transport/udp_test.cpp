// UDP links against plain loopback sockets.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "core/transport/net.h"
#include "core/transport/open.h"
#include "tests/transport/test_support.h"

namespace tidewire::transport {
namespace {

using namespace testing;

// Gives each test its own free IPv4 port and a buffer larger than a UDP payload can be, so no
// datagram is cut. `local` is built from `port`, so `port` must stay declared before it.
struct UdpFixture : ::testing::Test {
    std::uint16_t port = free_port(SOCK_DGRAM);
    std::string local = "127.0.0.1:" + std::to_string(port);
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(65536);

    // The next read that is not a timeout, as text; "" when nothing came.
    std::string next_datagram(Transport& link) {
        ReadResult r;
        // Each try replaces `r`. If the wait gives up, `r` still holds the last Timeout and the
        // result is "", as it is for End and Failed.
        wait_until([&] {
            r = link.read(buffer);
            return r.status != ReadStatus::Timeout;
        });
        return r.status == ReadStatus::Data ? std::string(buffer.begin(), buffer.begin() + r.count) : "";
    }
};

TEST(UdpLocalAddress, BarePortNumbersMeanEveryIpv4Interface) {
    struct Case {
        const char* local;
        const char* bound;
    };
    const Case cases[] = {
        {"8081", "0.0.0.0:8081"},          {"+8081", "0.0.0.0:8081"},
        {"0", "0.0.0.0:0"},                {"65535", "0.0.0.0:65535"},
        {"008081", "0.0.0.0:8081"},        {"65536", "65536"},
        {"++8081", "++8081"},              {"+", "+"},
        {"-8081", "-8081"},                {"127.0.0.1:8081", "127.0.0.1:8081"},
        {"[::1]:8081", "[::1]:8081"},      {"99999999999999999999", "99999999999999999999"},
    };
    for (const auto& c : cases) EXPECT_EQ(udp_local_address(c.local), c.bound) << c.local;
}

TEST_F(UdpFixture, LearnsThePeerFromTheLastDatagram) {
    TransportPtr link = open_ok("UDP:" + local);
    ASSERT_TRUE(link);
    // This write must come before any datagram is sent to the link, while there is still no
    // address to answer to.
    Status early = link->write_all(bytes_of("too early"));
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error(), CommandError("error.serial.io", "no UDP peer yet"));

    UniqueFd first = udp_bind(0);
    UniqueFd second = udp_bind(0);
    ASSERT_TRUE(udp_send_to(first.get(), port, "ping"));
    EXPECT_EQ(next_datagram(*link), "ping");
    ASSERT_TRUE(link->write_all(bytes_of("pong")).ok());
    bool got = false;
    EXPECT_EQ(receive_datagram(first.get(), got), "pong");

    // A clone reads, the original writes: the peer is shared.
    auto reader = link->try_clone();
    ASSERT_TRUE(reader.ok());
    ASSERT_TRUE(udp_send_to(second.get(), port, "me now"));
    // Reading through the clone moves the peer from `first` to `second` for the original link as
    // well, which the next write shows.
    EXPECT_EQ(next_datagram(*reader.value()), "me now");
    ASSERT_TRUE(link->write_all(bytes_of("to second")).ok());
    EXPECT_EQ(receive_datagram(second.get(), got), "to second");
    // This wait is meant to run out, so it gets a short limit of its own.
    receive_datagram(first.get(), got, 200ms);
    EXPECT_FALSE(got) << "the earlier peer got the datagram too";
}

TEST_F(UdpFixture, FixedTargetIgnoresWhereDatagramsComeFrom) {
    UniqueFd target = udp_bind(0);
    UniqueFd stranger = udp_bind(0);
    // The part before the arrow is the address to bind, the part after it the destination of every
    // write.
    TransportPtr link = open_ok("UDP:" + local + ">127.0.0.1:" + std::to_string(local_port(target.get())));
    ASSERT_TRUE(link);
    ASSERT_TRUE(link->write_all(bytes_of("first")).ok());
    bool got = false;
    EXPECT_EQ(receive_datagram(target.get(), got), "first");

    // A fixed target does not filter what is received: the stranger's datagram is still delivered.
    // It only must not become the destination of the next write.
    ASSERT_TRUE(udp_send_to(stranger.get(), port, "hi"));
    EXPECT_EQ(next_datagram(*link), "hi");
    ASSERT_TRUE(link->write_all(bytes_of("second")).ok());
    EXPECT_EQ(receive_datagram(target.get(), got), "second");
    receive_datagram(stranger.get(), got, 200ms);
    EXPECT_FALSE(got);
}

TEST_F(UdpFixture, NothingAfterTheArrowMeansNoFixedPeer) {
    // Blanks after the arrow count as no target, so the link opens and, like one without an arrow,
    // refuses to write until a datagram has arrived.
    TransportPtr link = open_ok("UDP:" + local + ">  ");
    ASSERT_TRUE(link);
    Status s = link->write_all(bytes_of("x"));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().detail, "no UDP peer yet");
}

// An empty datagram carries nothing; it must not end a connectionless link.
TEST_F(UdpFixture, EmptyDatagramNeitherEndsTheLinkNorIsLost) {
    TransportPtr link = open_ok("UDP:" + local);
    ASSERT_TRUE(link);
    UniqueFd peer = udp_bind(0);
    ASSERT_TRUE(udp_send_to(peer.get(), port, ""));
    ASSERT_TRUE(udp_send_to(peer.get(), port, "after"));
    ReadResult r;
    // Waiting also stops on End and Failed, so a link ended by the empty datagram fails the status
    // check below at once instead of using up the whole wait. Other results are passed over until
    // "after" arrives.
    wait_until([&] {
        r = link->read(buffer);
        return r.status == ReadStatus::Data || r.status == ReadStatus::End || r.status == ReadStatus::Failed;
    });
    ASSERT_EQ(r.status, ReadStatus::Data);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + r.count), "after");
    // The empty datagram's sender is the peer all the same.
    ASSERT_TRUE(link->write_all(bytes_of("back")).ok());
    bool got = false;
    EXPECT_EQ(receive_datagram(peer.get(), got), "back");
}

TEST_F(UdpFixture, TargetWithNobodyListeningKeepsTheLinkUp) {
    const auto silent = free_port(SOCK_DGRAM);
    TransportPtr link = open_ok("UDP:" + local + ">127.0.0.1:" + std::to_string(silent));
    ASSERT_TRUE(link);
    // On loopback a datagram to a closed port is answered with an ICMP error, which the system may
    // report on a later call of the sending socket. Several rounds of write and read give such a
    // late error the chance to show; it must appear as neither a failed write nor a failed read.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(link->write_all(bytes_of("anyone?")).ok());
        EXPECT_EQ(link->read(buffer).status, ReadStatus::Timeout);
    }
    UniqueFd peer = udp_bind(0);
    ASSERT_TRUE(udp_send_to(peer.get(), port, "still here"));
    EXPECT_EQ(next_datagram(*link), "still here");
}

TEST_F(UdpFixture, Ipv6Loopback) {
    // The fixture's port was found free for IPv4, so this test looks for one in the IPv6 family.
    // The brackets in the address keep the colons of ::1 apart from the one before the port.
    const auto port6 = free_port(SOCK_DGRAM, AF_INET6);
    TransportPtr link = open_ok("UDP:[::1]:" + std::to_string(port6));
    ASSERT_TRUE(link);
    UniqueFd peer = udp_bind(0, AF_INET6);
    ASSERT_TRUE(udp_send_to(peer.get(), port6, "six", AF_INET6));
    EXPECT_EQ(next_datagram(*link), "six");
    ASSERT_TRUE(link->write_all(bytes_of("back")).ok());
    bool got = false;
    EXPECT_EQ(receive_datagram(peer.get(), got), "back");
}

TEST_F(UdpFixture, OpenFailuresNameTheAddress) {
    // Holds the port until the test ends, so that opening a link on it has to fail. The space
    // after "UDP:" below is not part of the address, and the error names it without the space.
    UniqueFd taken = udp_bind(port);
    ASSERT_TRUE(taken);
    auto busy = open("UDP: " + local, default_config());
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error(), CommandError("error.net.open", local + ": Address already in use"));

    // The local port is still taken here, yet the error names the target: a bad target is reported
    // ahead of a busy local address. Only the start of the detail is compared, leaving the
    // resolver's own wording open.
    auto bad_target = open("UDP:" + local + ">no such host!:80", default_config());
    ASSERT_FALSE(bad_target.ok());
    EXPECT_EQ(bad_target.error().detail.rfind("no such host!:80: ", 0), 0u) << bad_target.error().detail;

    auto bad_local = open("UDP:65536", default_config());
    ASSERT_FALSE(bad_local.ok());
    EXPECT_EQ(bad_local.error(), CommandError("error.net.open", "65536: invalid socket address"));
}

}  // namespace
}  // namespace tidewire::transport
