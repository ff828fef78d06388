// TCP server and client links against plain loopback sockets.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/transport/open.h"
#include "tests/transport/test_support.h"

namespace tidewire::transport {
namespace {

using namespace testing;

Status write_text(Transport& link, std::string_view text) { return link.write_all(bytes_of(text)); }

// Reads until every byte of every expected piece arrived, in any interleaving.
std::string read_text(Transport& link, std::size_t count) { return text_of(read_bytes(link, count)); }

TEST(TcpServer, TwoClientsShareOneStreamAndBothGetWrites) {
    const auto port = free_port(SOCK_STREAM);
    TransportPtr server = open_ok("TCP-S:127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(server);
    UniqueFd a = tcp_connect(port);
    UniqueFd b = tcp_connect(port);
    ASSERT_TRUE(a && b);

    ASSERT_TRUE(send_text(a.get(), "from-a;"));
    ASSERT_TRUE(send_text(b.get(), "from-b;"));
    // Seven bytes from each client make 14. Which client comes first is not fixed, so each piece
    // is searched for, but each must arrive unbroken.
    std::string both = read_text(*server, 14);
    EXPECT_EQ(both.size(), 14u);
    EXPECT_NE(both.find("from-a;"), std::string::npos) << both;
    EXPECT_NE(both.find("from-b;"), std::string::npos) << both;

    ASSERT_TRUE(write_text(*server, "to-all").ok());
    EXPECT_EQ(receive_text(a.get(), 6), "to-all");
    EXPECT_EQ(receive_text(b.get(), 6), "to-all");

    a.reset();
    // One client leaving must not fail the write while another can still take it.
    ASSERT_TRUE(write_text(*server, "to-b").ok());
    EXPECT_EQ(receive_text(b.get(), 4), "to-b");

    // Once both are gone, writes have nowhere to go.
    b.reset();
    // Repeated because a send to a peer that has just closed can still succeed; the server may
    // need more than one write to notice.
    EXPECT_TRUE(wait_until([&] { return !write_text(*server, "x").ok(); }));
    Status s = write_text(*server, "x");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), CommandError("error.serial.io", "no TCP client connected"));
}

TEST(TcpServer, WithoutClientsWritesFailAndReadsWait) {
    TransportPtr server = open_ok("TCP-S:127.0.0.1:" + std::to_string(free_port(SOCK_STREAM)));
    ASSERT_TRUE(server);
    // Without clients a write is an error, while the read below only times out, since a client may
    // still connect.
    Status s = write_text(*server, "hello");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), CommandError("error.serial.io", "no TCP client connected"));
    std::vector<std::uint8_t> buffer(64);
    EXPECT_EQ(server->read(buffer).status, ReadStatus::Timeout);  // never end of stream
    // A network link has no modem lines. Callers get null here, which apply_line_levels and
    // read_modem_lines accept.
    EXPECT_EQ(server->serial_control(), nullptr);
}

TEST(TcpServer, ChunksLargerThanTheBufferComeOutWhole) {
    const auto port = free_port(SOCK_STREAM);
    TransportPtr server = open_ok("TCP-S:127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(server);
    UniqueFd client = tcp_connect(port);
    ASSERT_TRUE(client);
    std::string sent;
    // The pattern repeats every 26 bytes, which does not fit the 30-byte reads, so a lost or
    // swapped chunk would change the text.
    for (int i = 0; i < 100; ++i) sent += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(send_text(client.get(), sent));

    std::string got;
    // With 30 bytes per read, the 100 bytes need at least four reads, so what does not fit must be
    // kept for the next one.
    std::vector<std::uint8_t> small(30);
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (got.size() < sent.size() && std::chrono::steady_clock::now() < deadline) {
        ReadResult r = server->read(small);
        ASSERT_NE(r.status, ReadStatus::Failed);
        // Only the first r.count bytes are new; the rest of the buffer may hold bytes of an
        // earlier read. Timeouts just lead to another try.
        if (r.status == ReadStatus::Data) got.append(small.begin(), small.begin() + r.count);
    }
    EXPECT_EQ(got, sent);
}

// A client that stops reading is dropped once a send makes no progress for a
// while; it cannot hold the server's writers (and its teardown) forever.
TEST(TcpServer, ClientThatNeverReadsIsDropped) {
    const auto port = free_port(SOCK_STREAM);
    TransportPtr server = open_ok("TCP-S:127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(server);
    UniqueFd client = tcp_connect(port);
    ASSERT_TRUE(client);
    ASSERT_TRUE(send_text(client.get(), "hi"));
    ASSERT_EQ(read_text(*server, 2), "hi");

    // 64 MiB is meant to exceed what the socket buffers take, so the write has to stall on this
    // client.
    std::vector<std::uint8_t> flood(64 << 20, 'x');
    EXPECT_TRUE(server->write_all(flood).ok()) << "a failing client does not fail the write";
    // The flood dropped the only client without reporting it, so the loss first shows in this
    // write.
    Status after = write_text(*server, "more");
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error().detail, "no TCP client connected");
}

TEST(TcpServer, ClonesShareClientsAndQueue) {
    const auto port = free_port(SOCK_STREAM);
    TransportPtr server = open_ok("TCP-S:127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(server);
    auto clone = server->try_clone();
    ASSERT_TRUE(clone.ok());
    UniqueFd client = tcp_connect(port);
    ASSERT_TRUE(client);
    ASSERT_TRUE(send_text(client.get(), "ping"));
    // Read through the clone and answered through the original: both reach the same client.
    EXPECT_EQ(read_text(*clone.value(), 4), "ping");
    ASSERT_TRUE(write_text(*server, "pong").ok());
    EXPECT_EQ(receive_text(client.get(), 4), "pong");

    // The link lives while any clone does; the last one stops it.
    server.reset();
    // Dropping the original must leave both the connection and the clone's use of it intact.
    ASSERT_TRUE(write_text(*clone.value(), "still").ok());
    EXPECT_EQ(receive_text(client.get(), 5), "still");
    clone.value().reset();
    EXPECT_EQ(receive_text(client.get(), 1), "") << "the client connection is shut down";
    EXPECT_FALSE(tcp_connect(port)) << "the listener is closed";
}

// The brackets keep the address's own colons apart from the one before the port. The free port is
// looked up for IPv6 too, as a port free on one family may be taken on the other.
TEST(TcpServer, ListensOnIpv6Loopback) {
    const auto port = free_port(SOCK_STREAM, AF_INET6);
    TransportPtr server = open_ok("TCP-S:[::1]:" + std::to_string(port));
    ASSERT_TRUE(server);
    UniqueFd client = tcp_connect(port, AF_INET6);
    ASSERT_TRUE(client);
    ASSERT_TRUE(send_text(client.get(), "six"));
    EXPECT_EQ(read_text(*server, 3), "six");
}

TEST(TcpServer, PortInUseFailsWithTheAddress) {
    const auto port = free_port(SOCK_STREAM);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    TransportPtr first = open_ok("TCP-S:" + address);
    ASSERT_TRUE(first);
    // The first link must stay open until this call, or the port would be free again. The blank
    // after "TCP-S:" is deliberate: the error below names the address without it.
    auto second = open("TCP-S: " + address, default_config());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), CommandError("error.net.open", address + ": Address already in use"));
}

TEST(TcpClient, BytesBothWaysThenEndWhenTheServerCloses) {
    const auto port = free_port(SOCK_STREAM);
    UniqueFd listener = tcp_listen(port);
    ASSERT_TRUE(listener);
    // The kernel completes the connection from the listener's queue, so this open returns although
    // accept4 is called only afterwards on the same thread.
    TransportPtr client = open_ok("TCP-C:127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->serial_control(), nullptr);
    UniqueFd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(peer);

    std::vector<std::uint8_t> buffer(64);
    // A silent peer gives Timeout; End is kept for a closed connection, as checked at the bottom.
    EXPECT_EQ(client->read(buffer).status, ReadStatus::Timeout);
    ASSERT_TRUE(send_text(peer.get(), "hello"));
    EXPECT_EQ(read_text(*client, 5), "hello");
    auto writer = client->try_clone();
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(write_text(*writer.value(), "world").ok());
    EXPECT_EQ(receive_text(peer.get(), 5), "world");

    // The peer has read everything sent to it, so this is an orderly close. On Linux, closing with
    // unread bytes would reset the connection instead.
    peer.reset();
    ReadResult r;
    // Timeout only means that the close has not arrived yet. Any other status ends the wait, so a
    // failure is caught by the check after it.
    ASSERT_TRUE(wait_until([&] {
        r = client->read(buffer);
        return r.status != ReadStatus::Timeout;
    }));
    EXPECT_EQ(r.status, ReadStatus::End);
}

TEST(TcpClient, ConnectFailuresNameTheAddress) {
    // Nothing listens on this port, so loopback refuses the connection at once, with no waiting
    // for a timeout.
    const std::string refused = "127.0.0.1:" + std::to_string(free_port(SOCK_STREAM));
    auto link = open("TCP-C:" + refused, default_config());
    ASSERT_FALSE(link.ok());
    EXPECT_EQ(link.error(), CommandError("error.net.open", refused + ": Connection refused"));

    auto unresolvable = open("TCP-C:no such host!:80", default_config());
    ASSERT_FALSE(unresolvable.ok());
    EXPECT_EQ(unresolvable.error().code, "error.net.open");
    // Only the start is compared, because the reason after the address comes from the system
    // resolver and its wording can differ.
    EXPECT_EQ(unresolvable.error().detail.rfind("no such host!:80: ", 0), 0u) << unresolvable.error().detail;
}

// A listener whose accept queue is full drops further connection attempts, as
// a host that swallows packets would: the open gives up after about 3 s.
TEST(TcpClient, GivesUpWhenTheServerDoesNotAnswer) {
    const auto port = free_port(SOCK_STREAM);
    // On Linux a backlog of 0 still lets one connection queue up. Nobody calls accept here, so the
    // four attempts below are more than enough to fill it.
    UniqueFd listener = tcp_listen(port, 0);
    ASSERT_TRUE(listener);
    std::vector<UniqueFd> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so that connect returns at once; an attempt that finds the queue full
        // would otherwise block the test itself.
        UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        auto target = resolve("127.0.0.1:" + std::to_string(port)).value();
        ::connect(fd.get(), target.get(), target.length);
        // Kept until the test ends, so the sockets stay open while the link under test tries to
        // connect.
        fillers.push_back(std::move(fd));
    }
    const auto started = std::chrono::steady_clock::now();
    auto link = open("TCP-C:127.0.0.1:" + std::to_string(port), default_config());
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(link.ok());
    EXPECT_EQ(link.error(),
              CommandError("error.net.open", "127.0.0.1:" + std::to_string(port) + ": Connection timed out"));
    // The lower bound sits 100 ms under the 3 s allowance and rules out an early failure. There is
    // no upper bound, so a slow machine does not fail the test.
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
}

}  // namespace
}  // namespace tidewire::transport
