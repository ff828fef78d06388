// Exact bytes of the simulator's frames, and the frame source's reuse of
// encoded bodies for periodic signals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/sim/encoder.h"
#include "tools/sim/frame_source.h"

namespace tidewire::sim {
namespace {

// Builds the string byte by byte because the expected frames contain zeros, where a string made
// from a plain literal would end.
std::string bytes(std::initializer_list<unsigned> list) {
    std::string out;
    for (unsigned b : list) out += static_cast<char>(b);
    return out;
}

// The sequence number goes out as one more float ahead of the channels. 3.0f is 0x40400000, so its
// lowest byte comes first: 00 00 40 40.
TEST(FrameEncoder, JustFloatIsLittleEndianFloatsThenTail) {
    const std::vector<double> values{1.0, -2.5};
    std::string out;
    FrameEncoder(Format::JustFloat, {}, true).append(3, values, out);
    EXPECT_EQ(out, bytes({0x00, 0x00, 0x40, 0x40,    // 3.0f (sequence number)
                          0x00, 0x00, 0x80, 0x3f,    // 1.0f
                          0x00, 0x00, 0x20, 0xc0,    // -2.5f
                          0x00, 0x00, 0x80, 0x7f}));  // tail

    out.clear();
    FrameEncoder(Format::JustFloat, {}, false).append(3, values, out);
    // Two floats of 4 bytes and a 4-byte tail make 12, so the tail starts at offset 8.
    EXPECT_EQ(out.size(), 12u);
    EXPECT_EQ(out.substr(8), bytes({0x00, 0x00, 0x80, 0x7f}));
}

TEST(FrameEncoder, TextFormats) {
    struct Case {
        Format format;
        bool seq;
        std::string expected;
    };
    const std::vector<double> values{0.5, -3, 12.345678};
    // Only the JsonCh rows show these names; the Text format numbers its channels from 1 instead.
    const std::vector<std::string> keys{"sine1", "square2", "saw3"};
    const Case cases[] = {
        {Format::FireWater, false, "ch:0.5,-3,12.3457\n"},
        {Format::FireWater, true, "ch:7,0.5,-3,12.3457\n"},
        {Format::Json, false, "{\"v\":[0.5,-3,12.3457]}\n"},
        {Format::Json, true, "{\"v\":[7,0.5,-3,12.3457]}\n"},
        {Format::JsonCh, false, "{\"ch\":{\"sine1\":0.5,\"square2\":-3,\"saw3\":12.3457}}\n"},
        {Format::JsonCh, true, "{\"ch\":{\"seq\":7,\"sine1\":0.5,\"square2\":-3,\"saw3\":12.3457}}\n"},
        {Format::Text, false, "ch1=0.5 ch2=-3 ch3=12.3457\n"},
        {Format::Text, true, "n=7 ch1=0.5 ch2=-3 ch3=12.3457\n"},
        {Format::None, true, ""},
    };
    for (const auto& c : cases) {
        // Text already in the buffer must survive, because append() adds to the output and does
        // not replace it.
        std::string out = "kept:";
        FrameEncoder(c.format, keys, c.seq).append(7, values, out);
        EXPECT_EQ(out, "kept:" + c.expected) << format_name(c.format) << " seq=" << c.seq;
    }
}

// Whole numbers are exact in a 32-bit float up to 2^24 = 16777216. Wrapping there turns
// kCounterWrap + 5 into 5, while kCounterWrap - 1 still goes out as 16777215.
TEST(FrameEncoder, SequenceNumbersWrapWhereFloatsStayExact) {
    const std::vector<double> one{1};
    std::string out;
    FrameEncoder(Format::FireWater, {}, true).append(kCounterWrap + 5, one, out);
    EXPECT_EQ(out, "ch:5,1\n");

    out.clear();
    FrameEncoder(Format::JustFloat, {}, true).append(kCounterWrap - 1, one, out);
    float seq = 0;
    // Copies the first four bytes, the sequence number, into a float; this reads correctly on a
    // little-endian host.
    std::memcpy(&seq, out.data(), 4);
    EXPECT_EQ(seq, 16777215.0f);
}

TEST(FrameEncoder, NumbersAreRoundedAndShort) {
    // Values are rounded to four decimals and trailing zeros dropped. -0.00001 rounds to zero and
    // must lose its sign, -0.99996 becomes -1, and very large values switch to an exponent.
    const std::pair<double, std::string> cases[] = {
        {0.30000001, "0.3"}, {-0.00001, "0"}, {-0.99996, "-1"}, {1e20, "1e+20"},
        {123456, "123456"},  {0.70710678, "0.7071"},
    };
    for (const auto& [value, text] : cases) {
        std::string out;
        append_number(value, out);
        EXPECT_EQ(out, text) << value;
    }
}

TEST(FrameSource, ReusedBodiesGiveTheSameBytesAsComputedRows) {
    for (Format format : {Format::JustFloat, Format::FireWater, Format::JsonCh}) {
        SimOptions periodic;
        periodic.format = format;
        periodic.sequence = true;
        periodic.channels = 3;
        periodic.rate = 40;  // period of 40 samples at 1 Hz
        // Guards the premise of the test: without a period of 40 there would be no repeated bodies
        // to compare.
        ASSERT_EQ(SignalBank({periodic.shapes, 3, 1, 1, 40}).period(), 40u);

        FrameSource source(periodic);
        std::string streamed;
        // 100 frames run past the period twice, so frames 40 to 99 repeat earlier signal values.
        // SIZE_MAX takes the byte limit out of play.
        source.append(100, SIZE_MAX, streamed);  // 2.5 periods
        EXPECT_EQ(source.produced(), 100u);

        SignalBank bank({periodic.shapes, 3, 1, 1, 40});
        FrameEncoder encoder(format, channel_keys(bank), true);
        std::string expected;
        std::vector<double> row;
        // The reference computes each row afresh. The sequence number keeps counting while the
        // signal repeats, so a reused body must not bring its old number along.
        for (std::uint64_t i = 0; i < 100; ++i) {
            bank.sample(i, row);
            encoder.append(i, row, expected);
        }
        EXPECT_EQ(streamed, expected) << format_name(format);
    }
}

TEST(FrameSource, StopsAtByteLimitAfterWholeFrames) {
    SimOptions o;
    o.format = Format::FireWater;
    o.sequence = true;
    FrameSource source(o);
    std::string out;
    // One byte is less than any frame needs, yet one whole frame comes out, so a small limit
    // cannot stall the stream.
    EXPECT_EQ(source.append(1000, 1, out), 1u);  // at least one frame
    EXPECT_EQ(out.back(), '\n');
    const std::uint64_t more = source.append(1000, 200, out);
    EXPECT_GT(more, 1u);
    EXPECT_LT(more, 1000u);
    EXPECT_EQ(out.back(), '\n');
    // produced() is the total over both calls, not the count of the last one.
    EXPECT_EQ(source.produced(), 1 + more);
}

}  // namespace
}  // namespace tidewire::sim
