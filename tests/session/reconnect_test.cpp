// Auto-reconnect against real peers: a pseudo-terminal that goes away and
// comes back under the same path, a TCP server restarted on its port, a close
// during the back-off, and nothing left behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/session/default_opener.h"
#include "core/session/session.h"
#include "tests/session/item_builders.h"
#include "tests/session/recording_sink.h"
#include "tests/support/fd_io.h"
#include "tests/support/process_counts.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sockets.h"

using namespace tidewire;
using namespace tidewire::session;
using namespace tidewire::session::testing;
using namespace tidewire::test_support;
using namespace std::chrono_literals;

namespace {

// A stable name for a device that may come back elsewhere, as udev's by-id
// links are: re-pointed atomically (a new link renamed over the old one).
class StableLink {
public:
    StableLink() : path_("/tmp/tw-reconnect-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_)) {}
    ~StableLink() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }
    void point_to(const std::string& target) {
        const std::string temp = path_ + ".new";
        std::filesystem::remove(temp);
        std::filesystem::create_symlink(target, temp);
        std::filesystem::rename(temp, path_);
    }
    void remove() { std::filesystem::remove(path_); }

private:
    static inline int serial_ = 0;
    std::string path_;
};

struct Reconnect : ::testing::Test {
    RecordingSink sink;
    Session session{sink, nullptr, default_opener()};

    void SetUp() override { session.set_reconnect(true); }

    // The connection events, without data, wave notices and auto-send reports.
    std::vector<std::string> link_events() const {
        std::vector<std::string> out;
        for (auto& n : sink.names())
            if (n != "wave:changed" && n != "serial:auto" && n != "serial:data") out.push_back(n);
        return out;
    }
};

}  // namespace

TEST(ReconnectDelay, DoublesFrom250MsUpTo5s) {
    const std::pair<std::uint32_t, int> cases[] = {{1, 250},  {2, 500},  {3, 1000}, {4, 2000},
                                                   {5, 4000}, {6, 5000}, {7, 5000}, {4000000000u, 5000}};
    for (auto [attempt, ms] : cases) EXPECT_EQ(reconnect_delay(attempt).count(), ms) << attempt;
}

TEST_F(Reconnect, PseudoTerminalBackUnderTheSamePath) {
    StableLink link;
    auto first = std::make_unique<PtyPair>();
    ASSERT_TRUE(first->ready());
    link.point_to(first->port());
    UniqueFd peer = open_terminal(first->device());
    ASSERT_TRUE(session.open(link.path(), {}).ok());
    ASSERT_TRUE(write_all(peer.get(), {'a', 'b'}));
    ASSERT_TRUE(sink.wait_received(2));

    // Pulled: the device and its name are gone for a while, so tries fail.
    peer.reset();
    first.reset();
    link.remove();
    ASSERT_TRUE(sink.wait_for([](const std::vector<Event>& evs) {
        return std::count_if(evs.begin(), evs.end(), [](const Event& e) { return e.name == "serial:reconnecting"; }) >=
               2;
    }));
    EXPECT_EQ(session.write(Bytes{1}).error().code, "error.serial.closed");

    PtyPair second;
    ASSERT_TRUE(second.ready());
    link.point_to(second.port());
    ASSERT_TRUE(sink.wait_named("serial:reconnected", 15s));

    auto events = link_events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), "serial:error");
    EXPECT_EQ(events.back(), "serial:reconnected");
    EXPECT_EQ(std::count(events.begin(), events.end(), "serial:close"), 0);
    auto tries = sink.named("serial:reconnecting");
    for (std::size_t i = 0; i < tries.size(); ++i) {
        EXPECT_EQ(tries[i].payload["attempt"], i + 1);
        EXPECT_EQ(tries[i].payload["delayMs"], reconnect_delay(static_cast<std::uint32_t>(i + 1)).count());
    }
    EXPECT_EQ(sink.named("serial:reconnected").back().payload, (Json{{"path", link.path()}}));

    // Data flows both ways again, with no new open.
    UniqueFd back = open_terminal(second.device());
    ASSERT_TRUE(write_all(back.get(), {'c'}));
    ASSERT_TRUE(sink.wait_received(3));
    EXPECT_EQ(sink.received(), (Bytes{'a', 'b', 'c'}));
    ASSERT_TRUE(session.write(Bytes{7, 8}).ok());
    EXPECT_EQ(read_up_to(back.get(), 2, 10s), (Bytes{7, 8}));
    session.close();
}

TEST_F(Reconnect, TcpServerRestartedOnTheSamePort) {
    auto server = std::make_unique<LoopbackListener>();
    ASSERT_TRUE(server->ok());
    const std::uint16_t port = server->port();
    ASSERT_TRUE(session.open("TCP-C:127.0.0.1:" + std::to_string(port), {}).ok());
    UniqueFd client = server->accept(5s);
    ASSERT_GE(client.get(), 0);
    ASSERT_TRUE(write_all(client.get(), {'x'}));
    ASSERT_TRUE(sink.wait_received(1));

    client.reset();
    server.reset();
    ASSERT_TRUE(sink.wait_named("serial:reconnecting", 15s));
    EXPECT_EQ(sink.named("serial:error").at(0).payload["params"]["detail"], "device closed");

    LoopbackListener restarted(port);
    ASSERT_TRUE(restarted.ok());
    UniqueFd again = restarted.accept(15s);
    ASSERT_GE(again.get(), 0);
    ASSERT_TRUE(sink.wait_named("serial:reconnected", 15s));
    ASSERT_TRUE(write_all(again.get(), {'y'}));
    ASSERT_TRUE(sink.wait_received(2));
    EXPECT_EQ(sink.received(), (Bytes{'x', 'y'}));
    session.close();
}

// A close during the back-off ends the retries at once, with `serial:close`,
// and leaves no reader thread or descriptor behind.
TEST_F(Reconnect, CloseDuringBackOffEndsTheRetriesAndReleasesEverything) {
    auto pty = std::make_unique<PtyPair>();
    ASSERT_TRUE(pty->ready());
    const std::size_t fds_before = open_fd_count();
    ASSERT_TRUE(session.open(pty->port(), {}).ok());
    // The reader names itself once it runs.
    for (int i = 0; i < 200 && threads_named("serial-reader") == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(threads_named("serial-reader"), 1u);

    pty.reset();
    ASSERT_TRUE(sink.wait_for([](const std::vector<Event>& evs) {
        return std::count_if(evs.begin(), evs.end(), [](const Event& e) { return e.name == "serial:reconnecting"; }) >=
               3;
    }));
    // The third wait is a second long; the close must not sit it out.
    const auto started = std::chrono::steady_clock::now();
    session.close();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);

    EXPECT_EQ(link_events().back(), "serial:close");
    EXPECT_FALSE(session.has_connection());
    EXPECT_EQ(threads_named("serial-reader"), 0u);
    EXPECT_EQ(open_fd_count(), fds_before);
    // Nothing arrives after the close.
    const auto count = sink.events().size();
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(sink.events().size(), count);
}

// Switched off during the retries, the connection ends as without reconnecting.
TEST_F(Reconnect, SwitchedOffDuringBackOffEndsAsALostLink) {
    auto pty = std::make_unique<PtyPair>();
    ASSERT_TRUE(pty->ready());
    ASSERT_TRUE(session.open(pty->port(), {}).ok());
    pty.reset();
    ASSERT_TRUE(sink.wait_named("serial:reconnecting", 15s));
    session.set_reconnect(false);
    ASSERT_TRUE(sink.wait_named("serial:close", 2s));
    EXPECT_TRUE(session.has_connection());  // lost, until closed
    EXPECT_EQ(session.write(Bytes{1}).error().code, "error.serial.closed");
    session.close();
    EXPECT_FALSE(session.has_connection());
}

TEST_F(Reconnect, FailedFirstOpenNeverRetries) {
    auto opened = session.open("/dev/tidewire-no-such-port", {});
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().code, "error.serial.missing");
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(sink.events().empty());
    EXPECT_FALSE(session.has_connection());
}
