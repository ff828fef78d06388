// Capture to file fed by real sessions: every byte the device sends, even
// when the display takes none of it, across a reconnect, and framed as text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "core/capture/capture.h"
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
namespace fs = std::filesystem;

namespace {

// A display that keeps none of the received data (as a page far behind a fast
// device) and records every other event.
class DisplaySkipsData : public RecordingSink {
public:
    // Only the display's copy is dropped here. The capture gets its bytes from the session through
    // the pointer passed to it, so it must not depend on this call.
    void emit_data(const DataBatch&) override {}
};

// The session refers to both the capture and the sink, so it is declared after them and destroyed
// first.
struct CaptureSession : ::testing::Test {
    DisplaySkipsData sink;
    capture::Capture capture{sink};
    Session session{sink, nullptr, default_opener(), &capture};
    fs::path dir = fs::temp_directory_path() / ("tw-capture-session-" + std::to_string(::getpid()));

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Closing first ends the last open frame while the capture can still take it. The folder
        // goes last, since deleting it under a running capture counts as a write failure.
        session.close();
        capture.stop();
        fs::remove_all(dir);
    }
    // Returns as soon as at least n bytes are counted, so a surplus passes here; the tests check
    // the exact number afterwards.
    bool wait_captured(std::uint64_t n) {
        auto until = std::chrono::steady_clock::now() + 30s;
        while (capture.status().bytes < n) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    static std::string file_text(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

}  // namespace

TEST_F(CaptureSession, FastStreamIsCapturedExactlyWhileTheDisplaySkipsIt) {
    // Has to be listening before open(), since the session connects as the client.
    LoopbackListener server;
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(session.open("TCP-C:127.0.0.1:" + std::to_string(server.port()), {}).ok());
    UniqueFd device = server.accept(5s);
    ASSERT_GE(device.get(), 0);
    const fs::path file = dir / "fast.bin";
    // Started before the device sends anything, so the file must hold the stream from its first
    // byte.
    ASSERT_TRUE(capture.start(file, capture::Format::Raw).ok());

    // The fixed seed gives the same bytes on each run, and random content makes a lost, repeated
    // or swapped block visible in the comparison.
    std::mt19937 random(7);
    Bytes sent(24u << 20);
    for (auto& b : sent) b = static_cast<std::uint8_t>(random());
    // 24 writes of 1 MiB each. The total must stay a multiple of the step, or the last slice would
    // run past the end of the buffer.
    for (std::size_t at = 0; at < sent.size(); at += 1 << 20)
        ASSERT_TRUE(write_all(device.get(), Bytes(sent.begin() + at, sent.begin() + at + (1 << 20))));

    ASSERT_TRUE(wait_captured(sent.size())) << capture.status().bytes;
    auto stopped = capture.stop();
    EXPECT_EQ(stopped.bytes, sent.size());
    EXPECT_EQ(stopped.path, file.string());
    const std::string content = file_text(file);
    // Has to stop the test on a mismatch, because std::equal below reads as many bytes from the
    // content as were sent.
    ASSERT_EQ(content.size(), sent.size());
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), reinterpret_cast<const std::uint8_t*>(content.data())));
    EXPECT_TRUE(sink.named("capture:error").empty());
}

TEST_F(CaptureSession, SpansAReconnect) {
    session.set_reconnect(true);
    // The two terminals have different device names, so the session opens a symlink that can be
    // pointed at the second one while its own path stays the same.
    const std::string link = (dir / "port").string();
    auto first = std::make_unique<PtyPair>();
    ASSERT_TRUE(first->ready());
    fs::create_symlink(first->port(), link);
    const fs::path file = dir / "across.bin";
    ASSERT_TRUE(capture.start(file, capture::Format::Raw).ok());
    ASSERT_TRUE(session.open(link, {}).ok());
    {
        UniqueFd peer = open_terminal(first->device());
        ASSERT_TRUE(write_all(peer.get(), {'a', 'b'}));
        // The bytes must be captured before the terminal goes away, or they could be lost with it.
        ASSERT_TRUE(wait_captured(2));
    }
    // The peer descriptor left its scope above, so the test no longer holds the device side when
    // the pair is destroyed.
    first.reset();
    // Makes sure the session has noticed the loss before the link is changed.
    ASSERT_TRUE(sink.wait_for([](const std::vector<Event>& evs) {
        return std::any_of(evs.begin(), evs.end(), [](const Event& e) { return e.name == "serial:reconnecting"; });
    }));
    PtyPair second;
    ASSERT_TRUE(second.ready());
    fs::remove(link);
    fs::create_symlink(second.port(), link);
    ASSERT_TRUE(sink.wait_for(
        [](const std::vector<Event>& evs) {
            return std::any_of(evs.begin(), evs.end(), [](const Event& e) { return e.name == "serial:reconnected"; });
        },
        15s));
    UniqueFd peer = open_terminal(second.device());
    ASSERT_TRUE(write_all(peer.get(), {'c', 'd'}));
    ASSERT_TRUE(wait_captured(4));
    // Two bytes from each side of the break: the count and the file carry on rather than start
    // again.
    EXPECT_EQ(capture.stop().bytes, 4u);
    EXPECT_EQ(file_text(file), "abcd");
}

// One line per frame of the receive framing, stamped; a frame's own line break
// is not doubled and invalid UTF-8 shows as U+FFFD.
TEST_F(CaptureSession, TextCaptureWritesOneStampedLinePerFrame) {
    PtyPair pty;
    ASSERT_TRUE(pty.ready());
    ASSERT_TRUE(session.configure_framing(60000, FrameRule::delimiter({}, {'\n'}), 1).ok());
    const fs::path file = dir / "lines.txt";
    ASSERT_TRUE(capture.start(file, capture::Format::Text).ok());
    ASSERT_TRUE(session.open(pty.port(), {}).ok());
    UniqueFd peer = open_terminal(pty.device());
    // "wor" has no delimiter yet. The pause splits the frame over two reads, and the rest must
    // join it as "world" under one stamp.
    ASSERT_TRUE(write_all(peer.get(), {'h', 'e', 'l', 'l', 'o', '\n', 'w', 'o', 'r'}));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(write_all(peer.get(), {'l', 'd', '\r', '\n', 0xFF, 'x', '\n', 'o', 'p', 'e', 'n'}));
    // Gives the session time to read the unfinished "open" before it is closed.
    std::this_thread::sleep_for(300ms);
    session.close();  // ends the open frame "open"
    capture.stop();

    const std::string text = file_text(file);
    const std::regex expected(
        "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] hello\n"
        "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] world\n"
        "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] \xEF\xBF\xBDx\n"
        "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] open\n");
    // regex_match has to cover the whole text, so an extra blank line or a second stamp within a
    // line fails.
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}
