// The end-to-end benchmark's receive checks: bytes pulled out of serial:data
// texts, and loss counting over the simulator's sequence numbers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bench/e2e/stream_check.h"
#include "tools/sim/frame_source.h"

namespace tidewire::bench {
namespace {

TEST(SerialDataText, BytesOfEveryItemInOrder) {
    const nlohmann::ordered_json event = {
        {"event", "serial:data"},
        {"payload",
         {{{"data", {0, 1, 255, 128}}, {"frameId", 7}, {"frameEnd", false}, {"frames", {3, 1}},
           {"generation", 1}, {"idle", false}},
          {{"data", nlohmann::json::array()}, {"frameId", 8}, {"frameEnd", true}, {"frames", nlohmann::json::array()},
           {"generation", 1}, {"idle", true}},
          {{"data", {10, 13}}, {"frameId", 9}, {"frameEnd", false}, {"frames", {12}}, {"generation", 1},
           {"idle", false}}}}};
    std::string out;
    ASSERT_TRUE(append_serial_data(event.dump(), out));
    // The explicit length 6 is needed because the first byte is zero, which would end a plain C
    // string at once. The middle item has no data and adds nothing.
    EXPECT_EQ(out, std::string("\x00\x01\xff\x80\x0a\x0d", 6));

    out.clear();
    ASSERT_TRUE(append_serial_data(event.dump(1), out));  // spaced and indented text
    EXPECT_EQ(out.size(), 6u);

    // Other events are refused, and so is a command reply, even though it holds a data array of
    // its own.
    EXPECT_FALSE(append_serial_data(R"({"event":"wave:changed","payload":null})", out));
    EXPECT_FALSE(append_serial_data(R"({"id":3,"ok":{"data":[1,2]}})", out));
}

// Two signal channels plus the sequence number make three values per frame, which is the count the
// checkers below are given.
std::string stream(sim::Format format, std::uint64_t frames) {
    sim::SimOptions o;
    o.format = format;
    o.sequence = true;
    o.channels = 2;
    sim::FrameSource source(o);
    std::string out;
    source.append(frames, SIZE_MAX, out);
    return out;
}

TEST(SequenceChecker, CountsFramesAndLossAcrossChunks) {
    for (auto [format, kind] : {std::pair{sim::Format::JustFloat, SequenceChecker::Kind::JustFloat},
                                std::pair{sim::Format::FireWater, SequenceChecker::Kind::FireWater}}) {
        const std::string all = stream(format, 100);
        // A JustFloat frame is three 4-byte floats and a 4-byte tail, 16 bytes. FireWater lines
        // vary in length, so 0 selects the search for line ends below.
        const std::size_t frame = format == sim::Format::JustFloat ? 16 : 0;

        SequenceChecker whole(kind, 3);
        for (std::size_t at = 5; at < all.size(); at += 7)  // starts mid-frame, odd chunk sizes
            whole.feed(std::string_view(all).substr(at, 7));
        // The first frame is cut by the start at byte 5, so it can't count; the bound of 97 leaves
        // room for finding the frame boundary. That torn frame must show up neither as lost nor as
        // malformed.
        EXPECT_GE(whole.frames(), 97u);
        EXPECT_EQ(whole.lost(), 0u);
        EXPECT_EQ(whole.malformed(), 0u);

        // Cut frames 40 to 49 out of the stream: ten lost.
        std::string gap;
        if (frame) {
            // For 16-byte frames this drops bytes 640 to 799, so the sequence jumps by 11 and ten
            // numbers are missing.
            gap = all.substr(0, 40 * frame) + all.substr(50 * frame);
        } else {
            std::size_t cut_from = 0, cut_to = 0, line = 0;
            for (std::size_t i = 0; i < all.size(); ++i)
                if (all[i] == '\n') {
                    ++line;
                    // Frames count from 0, so the byte after the 40th line end is where frame 40
                    // starts, and the one after the 50th is where frame 50 starts.
                    if (line == 40) cut_from = i + 1;
                    if (line == 50) cut_to = i + 1;
                }
            gap = all.substr(0, cut_from) + all.substr(cut_to);
        }
        SequenceChecker lossy(kind, 3);
        lossy.feed(gap);
        EXPECT_EQ(lossy.lost(), 10u);
        EXPECT_EQ(lossy.malformed(), 0u);
    }
}

TEST(SequenceChecker, WrongShapedFramesAreCounted) {
    SequenceChecker fw(SequenceChecker::Kind::FireWater, 3);
    // The text before the first line end may be the rest of a torn frame, so "partial" is not
    // counted. "hello" and "ch:x" are the two malformed ones, and sequence 1 to 2 is no loss
    // although "hello" stands between them.
    fw.feed("partial\nch:1,0,0\nhello\nch:2,0,0\nch:x\n");
    EXPECT_EQ(fw.frames(), 2u);
    EXPECT_EQ(fw.malformed(), 2u);
    EXPECT_EQ(fw.lost(), 0u);

    SequenceChecker jf(SequenceChecker::Kind::JustFloat, 2);
    // The literal is split so that the hex escape \x7f does not swallow "abcdef", and the length 4
    // + 6 + 4 = 14 keeps the zero bytes. Six bytes between two tails cannot be two floats, which
    // need eight.
    jf.feed(std::string("\x00\x00\x80\x7f" "abcdef" "\x00\x00\x80\x7f", 14));
    EXPECT_EQ(jf.malformed(), 1u);
}

}  // namespace
}  // namespace tidewire::bench
