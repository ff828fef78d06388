// The simulated device on real loopback sockets and a real pseudo-terminal:
// streaming with sequence numbers, echo, and peers that leave or come back.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "tools/sim/device.h"

namespace tidewire::sim {
namespace {

using namespace std::chrono_literals;
constexpr auto kPatience = 10s;  // generous: the machine may be busy

// A device running on its own thread for the length of a test.
class RunningDevice {
public:
    // Opens on the caller's thread before run() starts, so location() and port() are valid once
    // the constructor returns. EXPECT is used because ASSERT returns from the function, which a
    // constructor does not allow.
    explicit RunningDevice(SimOptions options) : device_(std::move(options), nullptr) {
        const auto opened = device_.open();
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().detail);
        thread_ = std::thread([this] { exit_code_ = device_.run(stop_); });
    }
    // Destroying a thread that is still joinable would terminate the program, so an early return
    // from a failed ASSERT has to join here too.
    ~RunningDevice() { finish(); }

    // May be called more than once: later calls skip the join and return the same code. The exit
    // code is read only after the join, which makes the plain int written by the other thread
    // visible.
    int finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return exit_code_;
    }
    const std::string& location() const { return device_.location(); }
    std::uint64_t bytes_sent() const { return device_.bytes_sent(); }  // after finish()
    std::uint16_t port() const {
        return static_cast<std::uint16_t>(std::stoi(location().substr(location().rfind(':') + 1)));
    }

private:
    Device device_;
    std::atomic<bool> stop_{false};
    int exit_code_ = -1;
    std::thread thread_;
};

SimOptions stream_options(LinkKind link, std::string address, Format format = Format::FireWater) {
    SimOptions o;
    o.link = link;
    o.address = std::move(address);
    o.format = format;
    // The order checks read this number from the start of each line. sequence_numbers() cuts it at
    // the first comma, so at least one channel has to follow.
    o.sequence = true;
    o.rate = 0;
    o.channels = 2;
    return o;
}

Fd connect_loopback(std::uint16_t port) {
    auto address = resolve_address("127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(address.ok());
    auto fd = connect_tcp(address.value(), 5000);
    EXPECT_TRUE(fd.ok()) << (fd.ok() ? "" : fd.error().detail);
    // A failed connect is recorded but does not stop the test; the caller then gets an empty Fd.
    return fd.ok() ? std::move(fd.value()) : Fd();
}

// Reads from `fd` until `enough(received)` holds or patience runs out.
template <class Enough>
std::string read_until(int fd, Enough enough) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    char buf[65536];
    // Running out of time is not an error here: whatever arrived is returned, so callers check the
    // amount themselves. One read may also bring more than was asked for, often cut in the middle
    // of a line.
    while (!enough(received) && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waits in slices of 100 ms so that the deadline is looked at again even when nothing
        // arrives.
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // Zero means the peer closed. EAGAIN and EINTR are retried, and other errors end the read
        // with what is already there.
        if (n > 0) received.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
    }
    return received;
}

auto lines_at_least(std::size_t n) {
    // n is captured by value because the predicate outlives this call.
    return [n](const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')) >= n; };
}

// Sequence numbers of the complete FireWater lines "ch:SEQ,..." in `text`.
std::vector<long> sequence_numbers(const std::string& text) {
    std::vector<long> seqs;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline sets eof when the text runs out before a newline, so "ch:4,1\nch:5" gives only
        // 4. Half a number is never parsed.
        if (in.eof()) break;  // incomplete last line
        EXPECT_EQ(line.rfind("ch:", 0), 0u) << line;
        // In "ch:12,0.5" the comma is at 5, so 5 - 3 = 2 characters are taken: "12".
        seqs.push_back(std::stol(line.substr(3, line.find(',') - 3)));
    }
    return seqs;
}

// Catches gaps, repeats and reordering alike. The ASSERT leaves only this helper, not the calling
// test. Callers that pass seqs.front() must first make sure the list is not empty.
void expect_consecutive(const std::vector<long>& seqs, long first) {
    for (std::size_t i = 0; i < seqs.size(); ++i) ASSERT_EQ(seqs[i], first + static_cast<long>(i));
}

TEST(Device, TcpServerSendsCountedFramesInOrderThenEnds) {
    // Port 0 lets the system pick a free port; device.port() then reads the real one.
    auto o = stream_options(LinkKind::TcpServer, "127.0.0.1:0");
    o.count = 5000;
    RunningDevice device(o);
    Fd client = connect_loopback(device.port());
    const std::string text = read_until(client.get(), lines_at_least(5000));
    const auto seqs = sequence_numbers(text);
    ASSERT_EQ(seqs.size(), 5000u);
    // Starting at 0 shows that no frames were used up before the client connected.
    expect_consecutive(seqs, 0);
    EXPECT_EQ(device.finish(), 0);
    // Equal totals mean nothing was sent beyond the 5000 lines that were read.
    EXPECT_EQ(device.bytes_sent(), text.size());
}

TEST(Device, TcpServerKeepsServingAfterAClientLeaves) {
    RunningDevice device(stream_options(LinkKind::TcpServer, "127.0.0.1:0"));
    long last_seen = -1;
    {
        Fd first = connect_loopback(device.port());
        const auto seqs = sequence_numbers(read_until(first.get(), lines_at_least(100)));
        ASSERT_GE(seqs.size(), 100u);
        expect_consecutive(seqs, 0);
        last_seen = seqs.back();
        // Leave abruptly with unread data waiting: the device sees a reset.
        linger hard{1, 0};
        // Linger on with zero seconds makes closing drop the connection with a reset; the close
        // itself happens when `first` leaves this block.
        setsockopt(first.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    Fd second = connect_loopback(device.port());
    const auto seqs = sequence_numbers(read_until(second.get(), lines_at_least(100)));
    ASSERT_GE(seqs.size(), 100u);
    // Numbering goes on across clients rather than starting again. How many numbers passed in
    // between is left open.
    EXPECT_GT(seqs.front(), last_seen);  // a fresh client starts on a frame boundary, mid-stream
    expect_consecutive(seqs, seqs.front());
}

TEST(Device, TcpServerEchoesToTheSenderOnly) {
    // With no frames being produced, the echo is the only traffic and can be compared exactly.
    auto o = stream_options(LinkKind::TcpServer, "127.0.0.1:0", Format::None);
    o.echo = true;
    RunningDevice device(o);
    Fd a = connect_loopback(device.port());
    Fd b = connect_loopback(device.port());
    ASSERT_EQ(::write(a.get(), "ping from a\n", 12), 12);
    EXPECT_EQ(read_until(a.get(), lines_at_least(1)), "ping from a\n");
    ASSERT_EQ(::write(b.get(), "\x01\x02\xff", 3), 3);
    // These bytes hold no newline, so the wait goes by length instead of by lines.
    EXPECT_EQ(read_until(b.get(), [](const std::string& s) { return s.size() >= 3; }), "\x01\x02\xff");
    pollfd p{a.get(), POLLIN, 0};
    // a has already read its own echo, so anything readable within 200 ms would be b's.
    EXPECT_EQ(::poll(&p, 1, 200), 0) << "b's echo must not reach a";
}

TEST(Device, PtyStreamsAndEchoes) {
    auto o = stream_options(LinkKind::Pty, "");
    o.echo = true;
    RunningDevice device(o);
    ASSERT_EQ(device.location().rfind("/dev/pts/", 0), 0u) << device.location();

    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    Fd end(::open(device.location().c_str(), O_RDWR | O_NOCTTY));
    ASSERT_TRUE(end);
    const auto seqs = sequence_numbers(read_until(end.get(), lines_at_least(50)));
    ASSERT_GE(seqs.size(), 10u);
    expect_consecutive(seqs, seqs.front());

    ASSERT_EQ(::write(end.get(), "MARK-123", 8), 8);
    // The echo shares the stream with the frames, so the marker is searched for rather than
    // compared with the whole text.
    const std::string echoed = read_until(end.get(), [](const std::string& s) {
        return s.find("MARK-123") != std::string::npos;
    });
    EXPECT_NE(echoed.find("MARK-123"), std::string::npos);
    end.reset();  // the program closes the port; the device carries on

    // The same path must still open, which shows the device kept its side of the terminal.
    Fd again(::open(device.location().c_str(), O_RDWR | O_NOCTTY));
    ASSERT_TRUE(again);
    EXPECT_FALSE(read_until(again.get(), lines_at_least(5)).empty());
}

TEST(Device, UdpLearnsThePeerSendsWholeFramesAndEchoes) {
    auto o = stream_options(LinkKind::Udp, "127.0.0.1:0");
    o.echo = true;
    RunningDevice device(o);

    auto local = resolve_address("127.0.0.1:0");
    auto me = bind_udp(local.value());
    ASSERT_TRUE(me.ok());
    auto sim = resolve_address(device.location());
    ASSERT_TRUE(sim.ok());
    // This datagram does two jobs: it tells the device where to send, and it is the text that
    // should come back.
    ASSERT_EQ(::sendto(me->get(), "hello", 5, 0, sim->get(), sim->length), 5);

    bool echoed = false;
    std::vector<long> seqs;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    char buf[65536];
    // Waits for both, since the echo and the frames may arrive in either order.
    while ((!echoed || seqs.size() < 200) && std::chrono::steady_clock::now() < deadline) {
        pollfd p{me->get(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(me->get(), buf, sizeof buf, 0);
        if (n <= 0) continue;
        const std::string datagram(buf, static_cast<std::size_t>(n));
        // UDP keeps datagram boundaries, so the echo arrives alone and can be matched as a whole.
        if (datagram == "hello") { echoed = true; continue; }
        ASSERT_EQ(datagram.back(), '\n') << "datagrams hold whole frames";
        for (long s : sequence_numbers(datagram)) seqs.push_back(s);
    }
    EXPECT_TRUE(echoed);
    ASSERT_GE(seqs.size(), 200u);
    // Only the first number is checked; UDP may drop datagrams, so later gaps are not treated as
    // failures.
    EXPECT_EQ(seqs.front(), 0);  // nothing is produced before the peer is known
}

TEST(Device, TcpClientReconnectsAfterTheServerDropsIt) {
    auto any = resolve_address("127.0.0.1:0");
    auto listener = listen_tcp(any.value());
    ASSERT_TRUE(listener.ok());
    const std::string where = local_address(listener->get())->text();
    RunningDevice device(stream_options(LinkKind::TcpClient, where));

    // Polls until a client is accepted or patience runs out, then returns an empty Fd. A failed
    // accept is simply tried again.
    auto accept_one = [&] {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{listener->get(), POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            SocketAddress from;
            Fd fd = accept_client(listener->get(), from);
            if (fd) return fd;
        }
        return Fd();
    };
    Fd first = accept_one();
    ASSERT_TRUE(first);
    EXPECT_GE(sequence_numbers(read_until(first.get(), lines_at_least(20))).size(), 20u);
    // Closes just this connection. The listener stays open, so the device has something to come
    // back to.
    first.reset();

    Fd second = accept_one();  // the device comes back within about a second
    ASSERT_TRUE(second);
    const auto seqs = sequence_numbers(read_until(second.get(), lines_at_least(20)));
    ASSERT_GE(seqs.size(), 20u);
    // The first number after reconnecting is left open; from there on the numbers must have no
    // gaps.
    expect_consecutive(seqs, seqs.front());
}

TEST(Device, OpenFailuresAreReported) {
    // Holds the port for the whole test, so the device's own attempt to listen has to fail.
    auto taken = listen_tcp(resolve_address("127.0.0.1:0").value());
    ASSERT_TRUE(taken.ok());
    const std::string busy = local_address(taken->get())->text();
    // SO_REUSEADDR does not allow two listeners on one port.
    Device device(stream_options(LinkKind::TcpServer, busy), nullptr);
    const auto opened = device.open();
    ASSERT_FALSE(opened.ok());
    // The message must name the address as well as the system's reason, so the user can tell which
    // port is taken.
    EXPECT_NE(opened.error().detail.find(busy), std::string::npos) << opened.error().detail;
    EXPECT_NE(opened.error().detail.find("in use"), std::string::npos) << opened.error().detail;

    // 70000 is above 65535, the highest port. The refusal comes from open(), not from the
    // constructor.
    Device bad(stream_options(LinkKind::Udp, "127.0.0.1:70000"), nullptr);
    EXPECT_FALSE(bad.open().ok());
}

}  // namespace
}  // namespace tidewire::sim
