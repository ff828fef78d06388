// Whole sessions against real peers: socat pseudo-terminals and loopback TCP.
#include <gtest/gtest.h>

#include <thread>

#include "core/session/default_opener.h"
#include "core/session/session.h"
#include "tests/session/item_builders.h"
#include "tests/session/recording_sink.h"
#include "tests/support/fd_io.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sockets.h"

using namespace tidewire;
using namespace tidewire::session;
using namespace tidewire::session::testing;
using namespace tidewire::test_support;
using namespace std::chrono_literals;

namespace {

// The session holds on to the sink and may emit until it is destroyed. Declaring `sink` first
// makes it outlive `session`, which matters for the tests that end without calling `close()`.
struct PeerSession : ::testing::Test {
    RecordingSink sink;
    Session session{sink, nullptr, default_opener()};

    // Names of the events other than wave notices and auto-send reports.
    std::vector<std::string> session_events() const {
        std::vector<std::string> out;
        for (auto& n : sink.names())
            if (n != "wave:changed" && n != "serial:auto") out.push_back(n);
        return out;
    }
    static std::string tcp_client(std::uint16_t port) { return "TCP-C:127.0.0.1:" + std::to_string(port); }
};

}  // namespace

// Bytes cross a pseudo-terminal both ways, then the device disappears. Reconnecting is not
// switched on, so the loss must end in an error followed by `serial:close`.
TEST_F(PeerSession, PseudoTerminalReceiveWriteAndUnplug) {
    PtyPair pty;
    ASSERT_TRUE(pty.ready());
    UniqueFd peer = open_terminal(pty.device());
    ASSERT_GE(peer.get(), 0);
    // A long idle timeout keeps the frame open until the unplug.
    ASSERT_TRUE(session.configure_framing(60000, FrameRule::timeout(), 1).ok());
    ASSERT_TRUE(session.open(pty.port(), {}).ok());

    ASSERT_TRUE(write_all(peer.get(), {'h', 'e', 'l', 'l', 'o'}));
    ASSERT_TRUE(sink.wait_received(5));
    EXPECT_EQ(sink.received(), (Bytes{'h', 'e', 'l', 'l', 'o'}));

    ASSERT_TRUE(session.write(Bytes{1, 2, 3}).ok());
    EXPECT_EQ(read_up_to(peer.get(), 3, 10s), (Bytes{1, 2, 3}));

    peer.reset();
    pty.unplug();
    ASSERT_TRUE(sink.wait_named("serial:close"));
    auto names = session_events();
    ASSERT_GE(names.size(), 3u);
    // Only the tail is compared, since the five bytes may have arrived in one `serial:data` event
    // or in several. The size check above keeps `end() - 3` inside the vector.
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"serial:data", "serial:error", "serial:close"}));
    // The unplug closes the frame that was still open: the last item carries `frameEnd` and
    // `idle`, although the 60-second timeout cannot have run out.
    auto last_data = sink.named("serial:data").back().payload;
    EXPECT_EQ(last_data.back()["frameEnd"], true);
    EXPECT_EQ(last_data.back()["idle"], true);
    auto error = sink.named("serial:error")[0].payload;
    EXPECT_EQ(error["code"], "error.serial.io");
    EXPECT_FALSE(error["params"]["detail"].get<std::string>().empty());

    // The link is already lost here, before `close()` is called, so a write is refused at once
    // with an empty detail.
    EXPECT_EQ(session.write(Bytes{1}).error(), CommandError("error.serial.closed", ""));
    session.close();
    EXPECT_FALSE(session.has_connection());
}

// With a 50 ms timeout and no further bytes, silence alone has to finish the frame.
TEST_F(PeerSession, IdleTimeoutEndsTheFrame) {
    LoopbackListener listener;
    ASSERT_NE(listener.port(), 0);
    ASSERT_TRUE(session.configure_framing(50, FrameRule::timeout(), 1).ok());
    ASSERT_TRUE(session.open(tcp_client(listener.port()), {}).ok());
    UniqueFd server = listener.accept(10s);
    ASSERT_GE(server.get(), 0);
    ASSERT_TRUE(write_all(server.get(), {7, 8}));
    // Two shapes are accepted because timing decides between them. If the bytes were reported
    // before the silence ended, a later item closes the frame with `frameEnd`; if both fall into
    // one item, `frames` lists a finished frame of length 2.
    ASSERT_TRUE(sink.wait_for([](const std::vector<Event>& evs) {
        for (auto& e : evs)
            if (e.name == "serial:data")
                for (auto& item : e.payload)
                    if (item["idle"] == true && (item["frameEnd"] == true || item["frames"] == Json::array({2})))
                        return true;
        return false;
    }));
    EXPECT_EQ(sink.received(), (Bytes{7, 8}));
}

// The ping proves that the link works before the server drops it. An orderly end of the stream is
// still reported as an error, with the fixed detail `device closed`.
TEST_F(PeerSession, TcpClientEndsWithDeviceClosedWhenTheServerCloses) {
    LoopbackListener listener;
    ASSERT_TRUE(session.open(tcp_client(listener.port()), {}).ok());
    UniqueFd server = listener.accept(10s);
    ASSERT_GE(server.get(), 0);
    ASSERT_TRUE(session.write(Bytes{'p', 'i', 'n', 'g'}).ok());
    EXPECT_EQ(read_up_to(server.get(), 4, 10s), (Bytes{'p', 'i', 'n', 'g'}));
    server.reset();
    ASSERT_TRUE(sink.wait_named("serial:close"));
    EXPECT_EQ(sink.named("serial:error")[0].payload.dump(),
              R"({"code":"error.serial.io","params":{"detail":"device closed"}})");
}

// Closes the session while a second thread keeps sending, so the close meets a reader that is
// busy.
TEST_F(PeerSession, CloseWhileDataFlows) {
    LoopbackListener listener;
    ASSERT_TRUE(session.open(tcp_client(listener.port()), {}).ok());
    UniqueFd server = listener.accept(10s);
    ASSERT_GE(server.get(), 0);
    std::atomic<bool> sending{true};
    // Sends 512 bytes about every millisecond. The loop ends when the flag drops or when a write
    // fails because the session has closed its end.
    std::thread sender([&] {
        Bytes block(512, 0x55);
        while (sending && write_all(server.get(), block)) std::this_thread::sleep_for(1ms);
    });
    // 4096 bytes are eight full blocks, enough to know that data is really flowing.
    ASSERT_TRUE(sink.wait_received(4096));
    session.close();
    sending = false;
    sender.join();
    // The caller asked for this close, so it is reported neither as an error nor as
    // `serial:close`.
    EXPECT_EQ(sink.named("serial:error").size(), 0u);
    EXPECT_EQ(sink.named("serial:close").size(), 0u);
    // No frame may stay open after the close: the last item either ends one with `frameEnd` or
    // lists finished ones in `frames`.
    auto last = sink.named("serial:data").back().payload.back();
    EXPECT_TRUE(last["frameEnd"] == true || !last["frames"].empty()) << last.dump();
}

// Opening while a link is open replaces it, first from the terminal to TCP and then back again.
TEST_F(PeerSession, ReopenOnAnotherAddressReleasesTheFirst) {
    PtyPair pty;
    ASSERT_TRUE(pty.ready());
    LoopbackListener listener;
    ASSERT_TRUE(session.open(pty.port(), {}).ok());
    ASSERT_TRUE(session.open(tcp_client(listener.port()), {}).ok());
    UniqueFd server = listener.accept(10s);
    ASSERT_GE(server.get(), 0);
    // The port was closed: it opens again (ports are opened exclusively).
    ASSERT_TRUE(session.open(pty.port(), {}).ok());
    EXPECT_EQ(sink.named("serial:error").size(), 0u);
    // A failed open leaves nothing open.
    EXPECT_EQ(session.open(pty.port() + "-missing", {}).error().code, "error.serial.missing");
    // The failed open also gave up the terminal that was open just before it; the session does not
    // fall back to the old link.
    EXPECT_FALSE(session.has_connection());
}

// A rule change while bytes 1, 2, 3 are in an open frame must end that frame first, so that no
// frame mixes two rules.
TEST_F(PeerSession, FramingChangeMidFrame) {
    LoopbackListener listener;
    ASSERT_TRUE(session.configure_framing(60000, FrameRule::timeout(), 1).ok());
    ASSERT_TRUE(session.open(tcp_client(listener.port()), {}).ok());
    UniqueFd server = listener.accept(10s);
    ASSERT_GE(server.get(), 0);
    ASSERT_TRUE(write_all(server.get(), {1, 2, 3}));
    ASSERT_TRUE(sink.wait_received(3));
    ASSERT_TRUE(session.configure_framing(60000, FrameRule::delimiter({}, {0x0A}), 2).ok());
    // The item that ends the old frame already carries the new generation 2. It is marked `idle`
    // although the 60-second timeout has not passed.
    ASSERT_TRUE(sink.wait_for([](const std::vector<Event>& evs) {
        for (auto& e : evs)
            if (e.name == "serial:data")
                for (auto& item : e.payload)
                    if (item["frameEnd"] == true && item["generation"] == 2 && item["idle"] == true) return true;
        return false;
    }));
    ASSERT_TRUE(write_all(server.get(), {'a', 0x0A, 'b', 0x0A}));
    // Three bytes from before the change and four after it make 7.
    ASSERT_TRUE(sink.wait_received(7));
    Json frames = Json::array();
    for (auto& e : sink.named("serial:data"))
        for (auto& item : e.payload)
            if (item["generation"] == 2)
                for (auto& f : item["frames"]) frames.push_back(f);
    // The delimiter counts towards its frame, so `a` plus 0x0A and `b` plus 0x0A are two frames of
    // length 2. The three earlier bytes were ended by `frameEnd` and do not appear in `frames`.
    EXPECT_EQ(frames, Json::array({2, 2}));
}

// A listening session opens without a client, so the failure shows only when auto-send tries to
// write. It then stops by itself, with one report that holds the error and no sends.
TEST_F(PeerSession, AutoSendOnTcpServerWithoutClientEndsWithItsError) {
    std::uint16_t port = 0;
    {
        // The probe goes out of scope before the session opens, which frees the port number for
        // the session to listen on.
        LoopbackListener probe;  // a port that was free a moment ago
        port = probe.port();
    }
    ASSERT_TRUE(session.open("TCP-S:127.0.0.1:" + std::to_string(port), {}).ok());
    ASSERT_TRUE(session.auto_start(Bytes{0x41}, 100, 3).ok());
    ASSERT_TRUE(sink.wait_named("serial:auto"));
    auto report = sink.named("serial:auto")[0].payload;
    EXPECT_EQ(report.dump(),
              R"({"id":3,"sends":0,"bytes":0,"at":0,"stopped":true,"error":{"code":"error.serial.io","params":{"detail":"no TCP client connected"}}})");
}

// Auto-send that is ended by a close, not by a failure: the final report has `stopped` set and a
// null error.
TEST_F(PeerSession, AutoSendOverAPseudoTerminalStopsOnClose) {
    PtyPair pty;
    ASSERT_TRUE(pty.ready());
    UniqueFd peer = open_terminal(pty.device());
    ASSERT_TRUE(session.open(pty.port(), {}).ok());
    ASSERT_TRUE(session.auto_start(Bytes{'A', 'B'}, 1000, 4).ok());
    EXPECT_EQ(read_up_to(peer.get(), 2, 10s), (Bytes{'A', 'B'}));
    session.close();
    // Read without waiting, so the final report has to be out by the time `close()` returns.
    auto reports = sink.named("serial:auto");
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[0].payload["sends"], 1);
    EXPECT_EQ(reports[0].payload["bytes"], 2);
    // `sends` is 0 here although the first report counted 1: the numbers are not running totals.
    EXPECT_EQ(reports.back().payload.dump(), R"({"id":4,"sends":0,"bytes":0,"at":0,"stopped":true,"error":null})");
}
