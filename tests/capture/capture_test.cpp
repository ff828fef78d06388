// The capture writer on its own: files, flushing and the ways a capture ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/capture/capture.h"
#include "tests/session/recording_sink.h"

using namespace tidewire;
using namespace tidewire::capture;
using namespace std::chrono_literals;
using tidewire::session::testing::Event;
using tidewire::session::testing::RecordingSink;
namespace fs = std::filesystem;

namespace {

// The capture refers to the sink, so the sink is declared first and destroyed last. The process id
// in the folder name keeps test processes running side by side out of each other's files.
struct CaptureTest : ::testing::Test {
    RecordingSink sink;
    Capture capture{sink};
    fs::path dir = fs::temp_directory_path() / ("tw-capture-" + std::to_string(::getpid()));

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Ends a capture that a failed assertion left running before its folder is deleted.
        capture.stop();
        fs::remove_all(dir);
    }
    static std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
    static std::string file_text(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Accepts any event, whatever its name, so the sink must be empty before the step under test.
    bool wait_error() {
        return sink.wait_for([](const std::vector<Event>& evs) { return !evs.empty(); }, 5s);
    }
};

}  // namespace

TEST_F(CaptureTest, WritesWithinASecondWithoutAStopAndReportsItsState) {
    EXPECT_FALSE(capture.status().active);
    EXPECT_FALSE(capture.status().path);
    const fs::path file = dir / "live.bin";
    ASSERT_TRUE(capture.start(file, Format::Raw).ok());
    capture.on_bytes(bytes("abc"));
    // 14 is the length of the text, making this a well-formed single frame; a raw capture must
    // still take its data from on_bytes alone.
    capture.on_frames(bytes("ignored in raw"), std::vector<std::uint32_t>{14});

    // One second for the writer to flush by itself, plus 200 ms of slack. Nothing calls stop()
    // before the checks below, so the bytes can't have reached the file that way.
    auto until = std::chrono::steady_clock::now() + 1200ms;
    // The count follows the write, so the file may hold the bytes a moment earlier.
    while ((file_text(file) != "abc" || capture.status().bytes != 3) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(file_text(file), "abc");
    auto state = capture.status();
    EXPECT_TRUE(state.active);
    EXPECT_EQ(state.path, file.string());
    EXPECT_EQ(state.bytes, 3u);

    auto stopped = capture.stop();
    EXPECT_FALSE(stopped.active);
    EXPECT_EQ(stopped.bytes, 3u);
    capture.on_bytes(bytes("after"));  // no capture: dropped
    EXPECT_EQ(file_text(file), "abc");
    EXPECT_TRUE(sink.events().empty());
}

TEST_F(CaptureTest, StartingAgainEndsTheFirstCaptureAndReplacesAnOldFile) {
    const fs::path first = dir / "first.bin", second = dir / "second.bin";
    { std::ofstream(second) << "old content"; }
    ASSERT_TRUE(capture.start(first, Format::Raw).ok());
    capture.on_bytes(bytes("1"));
    // No stop() comes before this, so the "1" has to be written out by the second start. The old
    // file must be truncated as well: appending would leave "old content2".
    ASSERT_TRUE(capture.start(second, Format::Raw).ok());
    capture.on_bytes(bytes("2"));
    capture.stop();
    EXPECT_EQ(file_text(first), "1");
    EXPECT_EQ(file_text(second), "2");
}

TEST_F(CaptureTest, AFileThatCannotBeCreatedFailsTheStart) {
    // The parent folder is missing and must not be created on the way; the system's own error text
    // is expected in the detail.
    auto started = capture.start(dir / "no-such-folder" / "x.bin", Format::Raw);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().code, "error.capture");
    EXPECT_NE(started.error().detail.find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(capture.status().active);
}

// A full disk (/dev/full) and a removed folder both end the capture with
// `capture:error`; later data is not taken.
TEST_F(CaptureTest, WriteFailuresEndTheCaptureWithAnError) {
    // Each case supplies a path that opens without trouble and a step that spoils it afterwards,
    // so the failure has to surface while writing rather than in start().
    struct Case {
        const char* name;
        std::function<fs::path()> prepare;  // the file to capture into
        std::function<void()> break_it;
        const char* detail;
    };
    const fs::path inner = dir / "inner";
    const Case cases[] = {
        {"full disk", [] { return fs::path("/dev/full"); }, [] {}, "No space left on device"},
        {"removed folder",
         [&] {
             fs::create_directories(inner);
             return inner / "c.bin";
         },
         [&] { fs::remove_all(inner); }, "the file or its folder was removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the error of the previous case would satisfy wait_error() at once.
        sink.clear();
        ASSERT_TRUE(capture.start(c.prepare(), Format::Raw).ok());
        // Runs between start and the first data. On Linux an open file still accepts writes after
        // it has been deleted, so the removed folder has to be noticed by other means than a
        // failed write. /dev/full needs no such step: it opens normally and refuses each write.
        c.break_it();
        capture.on_bytes(bytes("data"));
        ASSERT_TRUE(wait_error());
        auto errors = sink.named("capture:error");
        // One failure gives one event, not one per attempt to write.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].payload["detail"].get<std::string>().find(c.detail), std::string::npos)
            << errors[0].payload.dump();
        EXPECT_FALSE(capture.status().active);
        EXPECT_FALSE(capture.active());
        capture.stop();
    }
}
