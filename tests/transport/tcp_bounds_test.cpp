// A TCP server link against peers that send more than it reads, or connect
// more often than it serves: its queue and client count stay within their
// limits, and the clients it serves lose nothing.
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/transport/net.h"
#include "core/transport/open.h"
#include "tests/transport/test_support.h"

namespace tidewire::transport {
namespace {

using namespace testing;

// The largest buffer the kernel lets a TCP socket grow to ("min default max").
std::size_t tcp_buffer_max(const char* name) {
    std::ifstream in(std::string("/proc/sys/net/ipv4/") + name);
    std::size_t min = 0, def = 0, max = 0;
    in >> min >> def >> max;
    return max > 0 ? max : 8u << 20;
}

std::uint8_t pattern(std::size_t i) { return static_cast<std::uint8_t>((i * 7 + i / 4093) & 0xff); }

TEST(TcpServerBounds, FullQueueHoldsTheSenderBackAndLosesNothing) {
    const auto port = free_port(SOCK_STREAM);
    auto opened = open("TCP-S:127.0.0.1:" + std::to_string(port), default_config());
    ASSERT_TRUE(opened.ok());
    TransportPtr server = std::move(opened).value();
    UniqueFd client = tcp_connect(port);
    ASSERT_TRUE(client);

    // Far more than the queue and both kernel buffers together can take.
    const std::size_t bound = kTcpQueueLimit + 4096 + tcp_buffer_max("tcp_rmem") + tcp_buffer_max("tcp_wmem");
    const std::size_t total = bound + (32u << 20);
    std::atomic<std::size_t> sent{0};
    std::thread sender([&] {
        std::vector<std::uint8_t> block(1 << 16);
        std::size_t at = 0;
        while (at < total) {
            const std::size_t n = std::min(block.size(), total - at);
            for (std::size_t i = 0; i < n; ++i) block[i] = pattern(at + i);
            std::size_t off = 0;
            while (off < n) {
                ssize_t w = ::send(client.get(), block.data() + off, n - off, MSG_NOSIGNAL);
                if (w <= 0) return;
                off += static_cast<std::size_t>(w);
                sent.store(at + off);
            }
            at += n;
        }
    });

    // Nobody reads the link: the sender stalls once the queue and the kernel's
    // buffers are full.
    std::size_t last = 0;
    bool stalled = wait_until(
        [&] {
            const std::size_t before = sent.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            last = sent.load();
            return last == before && last > 0;
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(stalled);
    EXPECT_LE(last, bound) << "the server kept reading while its queue was full";
    EXPECT_LT(last, total);

    // Reading the link lets the rest through, every byte in order.
    std::vector<std::uint8_t> buffer(65536);
    std::size_t got = 0;
    bool intact = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got < total && std::chrono::steady_clock::now() < deadline) {
        ReadResult r = server->read(buffer);
        ASSERT_NE(r.status, ReadStatus::Failed);
        for (std::size_t i = 0; i < r.count && intact; ++i) intact = buffer[i] == pattern(got + i);
        got += r.count;
    }
    sender.join();
    EXPECT_EQ(got, total);
    EXPECT_TRUE(intact);
}

// True when the peer closed the connection (recv gives 0) within `wait`.
bool closed_by_peer(int fd, std::chrono::milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

TEST(TcpServerBounds, ConnectionsBeyondTheLimitAreRefused) {
    const auto port = free_port(SOCK_STREAM);
    auto opened = open("TCP-S:127.0.0.1:" + std::to_string(port), default_config());
    ASSERT_TRUE(opened.ok());
    TransportPtr server = std::move(opened).value();

    std::vector<UniqueFd> clients;
    for (std::size_t i = 0; i < kMaxTcpClients; ++i) {
        clients.push_back(tcp_connect(port));
        ASSERT_TRUE(clients.back());
        ASSERT_TRUE(send_text(clients.back().get(), "a"));
    }
    // Every one of them is served.
    EXPECT_EQ(read_bytes(*server, kMaxTcpClients).size(), kMaxTcpClients);

    UniqueFd extra = tcp_connect(port);
    ASSERT_TRUE(extra);
    EXPECT_TRUE(closed_by_peer(extra.get(), kPatience));

    // The served clients still get writes, and one leaving makes room.
    ASSERT_TRUE(server->write_all(bytes_of("w")).ok());
    EXPECT_EQ(receive_text(clients.back().get(), 1), "w");
    clients.front().reset();
    UniqueFd later;
    ASSERT_TRUE(wait_until([&] {
        later = tcp_connect(port);
        return later && !closed_by_peer(later.get(), std::chrono::milliseconds(200));
    }));
    ASSERT_TRUE(send_text(later.get(), "late"));
    EXPECT_EQ(text_of(read_bytes(*server, 4)), "late");
}

}  // namespace
}  // namespace tidewire::transport
