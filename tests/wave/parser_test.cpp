/*
 * Feeds text and bytes to a WaveParser and checks the frames that come out, the protocol it
 * settles on and how many bytes it holds back. A parser starts with a fixed protocol or in auto
 * mode, where detection has to settle before frames are cut. Unfinished input, the detected
 * protocol, the JustFloat channel count and the skip armed by reset_for_connection() all persist
 * between feed() calls, so the order of feeds within a test matters. Table-driven tests build a
 * new parser per row to keep that state apart. The chunking test then compares random splits of a
 * stream with one single feed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "core/wave/parser.h"
#include "tests/wave/wave_test_util.h"

using namespace tidewire::wave;
using namespace tidewire::wave::fixtures;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
// As a little-endian float this is the bytes 00 00 80 7F, the same four that end a JustFloat
// frame. A payload therefore cannot carry it: the parser cuts the frame there.
constexpr float kInff = std::numeric_limits<float>::infinity();

TEST(Protocol, IdentifiersAreExact) {
    EXPECT_EQ(protocol_from_text("json"), Protocol::Json);
    EXPECT_EQ(protocol_from_text("auto"), Protocol::Auto);
    EXPECT_EQ(protocol_from_text("firewater"), Protocol::FireWater);
    EXPECT_EQ(protocol_from_text("justfloat"), Protocol::JustFloat);
    // Matching is exact: neither letter case nor a leading space is forgiven, and a miss is
    // nullopt rather than a fallback to Auto.
    EXPECT_EQ(protocol_from_text("JSON"), std::nullopt);
    EXPECT_EQ(protocol_from_text(" json"), std::nullopt);
    EXPECT_EQ(protocol_text(Protocol::JustFloat), "justfloat");
}

// ---- Detection ------------------------------------------------------------

struct DetectCase {
    const char* name;
    // Each inner vector is one feed() call on the same parser, so a row can place a chunk boundary
    // wherever it needs one.
    std::vector<std::vector<std::uint8_t>> chunks;
    // An empty optional means the parser is still undecided after the last chunk, not that
    // detection failed for good.
    std::optional<Protocol> detected;
    std::vector<WaveFrame> frames;
};

TEST(Detection, PicksTheProtocolFromTheStream) {
    std::vector<std::uint8_t> split_tail = justfloat({1.5f, 2.5f});
    // The frame is 12 bytes, two floats and the tail. Cutting 2 bytes before the end leaves 10
    // bytes with half a tail, so neither chunk can be recognised alone.
    std::vector<std::uint8_t> tail_a(split_tail.begin(), split_tail.end() - 2);
    std::vector<std::uint8_t> tail_b(split_tail.end() - 2, split_tail.end());
    // Puts the control byte at index 1024, the first position past the range that is checked for
    // such bytes. The line is still detected as FireWater, but it has no separator and so yields
    // no frame.
    std::vector<std::uint8_t> long_text(1024, 'a');
    long_text.push_back(0x01);
    long_text.push_back('\n');

    const DetectCase cases[] = {
        {"firewater example line", {bytes("ch:1.25,-3.40\n")}, Protocol::FireWater, {unkeyed({1.25, -3.4})}},
        {"json object", {bytes("{\"v\":[1,2]}")}, Protocol::Json, {unkeyed({1, 2})}},
        {"json waits for a closing brace", {bytes("{\"v\":[1"), bytes("]}")}, Protocol::Json, {unkeyed({1})}},
        {"justfloat tail", {justfloat({1.5f, 2.5f})}, Protocol::JustFloat, {unkeyed({1.5, 2.5})}},
        {"justfloat tail split across chunks", {tail_a, tail_b}, Protocol::JustFloat, {unkeyed({1.5, 2.5})}},
        {"text without a line feed", {bytes("1,2,3")}, std::nullopt, {}},
        {"a brace but no closing one", {bytes("{\"v\":[1]\n")}, std::nullopt, {}},
        {"control byte in the first 1024", {bytes("\x01" "a:1\n")}, std::nullopt, {}},
        {"control byte after the first 1024", {long_text}, Protocol::FireWater, {}},
        {"empty chunk", {bytes("")}, std::nullopt, {}},
    };
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.name);
        WaveParser p;
        std::vector<WaveFrame> frames;
        for (const auto& chunk : c.chunks) p.feed(chunk, frames);
        EXPECT_EQ(p.detected(), c.detected);
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(Detection, BinaryWithoutTailIsBoundedAndKeepsTheLastThreeBytes) {
    WaveParser p;
    // Exactly the limit of 1048576 bytes. The buffer may be this full, and the cut below happens
    // once it grows past it.
    std::vector<std::uint8_t> noise(1048576, 0x01);
    EXPECT_TRUE(feed(p, noise).empty());
    EXPECT_EQ(p.detected(), std::nullopt);
    EXPECT_EQ(p.detect_buffer_size(), 1048576u);
    // Over the limit: cut back to the last 3 bytes, which may start a tail.
    std::vector<std::uint8_t> more = {0x01, 0x00, 0x00, 0x80};
    EXPECT_TRUE(feed(p, more).empty());
    EXPECT_EQ(p.detect_buffer_size(), 3u);
    // The three bytes kept were 00 00 80, so this one byte completes the tail. Had the cut emptied
    // the buffer, a tail straddling it would be lost and detection would have to wait for another
    // one.
    std::vector<std::uint8_t> rest = {0x7F};
    feed(p, rest);
    EXPECT_EQ(p.detected(), Protocol::JustFloat);
}

TEST(Detection, HappensOncePerReset) {
    WaveParser p;
    feed(p, "a:1\n");
    ASSERT_EQ(p.detected(), Protocol::FireWater);
    // Later JSON stays FireWater until a reset.
    EXPECT_TRUE(feed(p, "{\"v\":[1]}\n").empty());
    // Returns the parser to undecided. The JSON object fed next can then be judged afresh instead
    // of being read as a FireWater line.
    p.reset_for_connection();
    EXPECT_EQ(p.detected(), std::nullopt);
    feed(p, "{\"v\":[1]}");
    EXPECT_EQ(p.detected(), Protocol::Json);
}

// ---- Skip partial after a connection opens --------------------------------

TEST(SkipPartial, DropsFirstFrameOrLineButNotJson) {
    {
        WaveParser p(Protocol::FireWater);
        p.reset_for_connection();
        // After a reset the stream may have been joined in the middle of a line, so a:1 is dropped
        // even though it looks whole.
        EXPECT_EQ(feed(p, "a:1\nb:2\n"), std::vector{unkeyed({2})});
    }
    {
        WaveParser p(Protocol::JustFloat);
        p.reset_for_connection();
        auto data = justfloat({1});
        append(data, justfloat({2}));
        EXPECT_EQ(feed(p, data), std::vector{unkeyed({2})});
    }
    {
        WaveParser p(Protocol::Json);
        p.reset_for_connection();
        // JSON needs no skip because an object is recognised by its own opening and closing brace;
        // both objects come through.
        EXPECT_EQ(feed(p, "{\"v\":[1]}{\"v\":[2]}"), (std::vector{unkeyed({1}), unkeyed({2})}));
    }
    {
        // Auto mode: the skip applies to the detected protocol.
        WaveParser p;
        p.reset_for_connection();
        EXPECT_EQ(feed(p, "x:1\nx:2\n"), std::vector{unkeyed({2})});
    }
}

// ---- FireWater --------------------------------------------------------------

struct LineCase {
    const char* line;
    // Without a value the line must give no frame at all, which differs from a frame holding a
    // single 0.
    std::optional<std::vector<double>> values;
};

TEST(FireWater, CutsLinesIntoFrames) {
    // An empty field reads as 0, so "x:1,,3" gives 1, 0, 3, while one unreadable field drops the
    // whole line. Values need a "$" or a tag with a colon before them, which is why "1,2,3" gives
    // nothing. Overflow becomes infinity, but the text "nan" is refused.
    const LineCase cases[] = {
        {"$1,0x1F,0b101,0o17, 2.5e1\n", std::vector<double>{1, 31, 5, 15, 25}},
        {"ch:1.25,-3.40\r\n", std::vector<double>{1.25, -3.4}},
        {"x:1,abc\n", std::nullopt},
        {"x:1,,3\n", std::vector<double>{1, 0, 3}},
        {"x:1,2,\n", std::vector<double>{1, 2, 0}},
        {"x:\n", std::vector<double>{0}},
        {"$\n", std::vector<double>{0}},
        {"x:Infinity,-Infinity\n", std::vector<double>{kInf, -kInf}},
        {"  tag : 4 , 5  \n", std::vector<double>{4, 5}},
        {"a:b:1\n", std::nullopt},
        {"no separator here\n", std::nullopt},
        {"1,2,3\n", std::nullopt},
        {"x:1e999\n", std::vector<double>{kInf}},
        {"x:nan\n", std::nullopt},
        {"x:1;2\n", std::nullopt},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        WaveParser p(Protocol::FireWater);
        auto frames = feed(p, c.line);
        if (c.values) EXPECT_EQ(frames, std::vector{unkeyed(*c.values)});
        else EXPECT_TRUE(frames.empty());
        // A rejected line must be consumed just like a good one, or it would be glued to the next
        // line.
        EXPECT_EQ(p.parse_buffer_size(), 0u);
    }
}

TEST(FireWater, KeepsAnUnfinishedLineAndBoundsIt) {
    WaveParser p(Protocol::FireWater);
    EXPECT_TRUE(feed(p, "x:1,2").empty());
    EXPECT_EQ(p.parse_buffer_size(), 5u);
    EXPECT_EQ(feed(p, ",3\nx:4"), std::vector{unkeyed({1, 2, 3})});
    EXPECT_EQ(p.parse_buffer_size(), 3u);

    // More than 16384 bytes without a line feed are thrown away.
    std::string junk(16384, '7');
    // The 3 bytes left over from "x:4" and these 16384 make 16387, past the limit, so the start of
    // the line goes too.
    feed(p, junk);
    EXPECT_EQ(p.parse_buffer_size(), 0u);
    // Dropping the overlong line does not arm a skip: the next line is parsed from its first byte
    // and kept.
    EXPECT_EQ(feed(p, "x:5\n"), std::vector{unkeyed({5})});
}

// ---- JustFloat --------------------------------------------------------------

TEST(JustFloat, ChannelCountChangesAtTheThirdFrame) {
    // The first good frame fixes the channel count at 3 straight away. After that, another count
    // has to arrive in three consecutive frames before it is taken over, and the first two of
    // those are lost.
    WaveParser p(Protocol::JustFloat);
    std::vector<WaveFrame> out;
    p.feed(justfloat({1, 2, 3}), out);
    p.feed(justfloat({1, 2, 3, 4}), out);   // candidate 1: dropped
    p.feed(justfloat({1, 2, 3, kNaNf}), out);  // NaN: dropped, does not count
    p.feed(justfloat({1, kInff, 3, 4}), out);  // the tail inside splits it: 1 float, then 2 floats
    p.feed(justfloat({5, 6, 7, 8}), out);   // candidate 1 again (count restarted by the split)
    p.feed(justfloat({9, 10, 11, 12}), out);   // candidate 2: dropped
    p.feed(justfloat({13, 14, 15, 16}), out);  // third in a row: accepted
    p.feed(justfloat({17, 18, 19, 20}), out);
    p.feed(justfloat({21, 22, 23}), out);   // the old count is new again: dropped
    EXPECT_EQ(out, (std::vector{unkeyed({1, 2, 3}), unkeyed({13, 14, 15, 16}), unkeyed({17, 18, 19, 20})}));
}

TEST(JustFloat, AcceptedFrameOfOldCountRestartsCounting) {
    WaveParser p(Protocol::JustFloat);
    std::vector<WaveFrame> out;
    // Sets the channel count to 1, the old count that the third frame below returns to.
    p.feed(justfloat({1}), out);
    p.feed(justfloat({1, 2}), out);  // candidate 1
    p.feed(justfloat({3}), out);     // old count accepted, counting restarts
    p.feed(justfloat({1, 2}), out);  // candidate 1
    p.feed(justfloat({1, 2}), out);  // candidate 2
    p.feed(justfloat({4, 5}), out);  // accepted
    EXPECT_EQ(out, (std::vector{unkeyed({1}), unkeyed({3}), unkeyed({4, 5})}));
}

TEST(JustFloat, DropsBadPayloadsAndSplitsAtInfinity) {
    WaveParser p(Protocol::JustFloat);
    // Six bytes are not a whole number of 4-byte floats, so this payload is dropped. Neither it
    // nor the empty one fixes a channel count, which leaves {1, 2} to set it to 2.
    std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6, 0x00, 0x00, 0x80, 0x7F};  // 6-byte payload
    append(data, {0x00, 0x00, 0x80, 0x7F});                                         // empty payload
    append(data, justfloat({1.0f, 2.0f}));
    // A payload holding +infinity is cut there into two candidates: [7] is a
    // one-float frame of a new count, [8] the same.
    std::vector<std::uint8_t> inner;
    append_float(inner, 7.0f);
    append(inner, {0x00, 0x00, 0x80, 0x7F});
    append_float(inner, 8.0f);
    append(inner, {0x00, 0x00, 0x80, 0x7F});
    append(data, inner);
    // [7] and [8] are just two candidates for a one-float count, one short of the three needed.
    // The count is still 2, so this frame passes at once.
    append(data, justfloat({3.0f, 4.0f}));
    auto frames = feed(p, data);
    EXPECT_EQ(frames, (std::vector{unkeyed({1, 2}), unkeyed({3, 4})}));
}

TEST(JustFloat, FrameSplitAcrossChunksAndBufferLimit) {
    WaveParser p(Protocol::JustFloat);
    auto data = justfloat({0.5f, -1.0f});
    // Cuts after byte 5, inside the second float, so the first part holds neither whole values nor
    // a tail.
    std::vector<std::uint8_t> a(data.begin(), data.begin() + 5), b(data.begin() + 5, data.end());
    EXPECT_TRUE(feed(p, a).empty());
    EXPECT_EQ(feed(p, b), std::vector{unkeyed({0.5, -1})});
    EXPECT_EQ(p.parse_buffer_size(), 0u);

    // One byte over the limit. Here the parse buffer is emptied completely, whereas detection
    // keeps the last 3 bytes.
    std::vector<std::uint8_t> no_tail(1048577, 0x11);
    feed(p, no_tail);
    EXPECT_EQ(p.parse_buffer_size(), 0u);
}

// ---- JSON ---------------------------------------------------------------------

struct JsonCase {
    const char* text;
    std::optional<WaveFrame> frame;
};

TEST(Json, FrameShapes) {
    // An array with one element stands for that element, however deep, so [3] is 3 and [[" 4 "]]
    // is 4; an empty one is 0, and [1,2] inside "v" drops the frame. "v" wins over "values" unless
    // it is not an array. In a "ch" object, whole-number keys such as "2" and "10" come first in
    // rising order, and "b" and "a" keep their order in the text.
    const JsonCase cases[] = {
        {R"({"v":[1,"2",null,true,[3]]})", unkeyed({1, 2, 0, 1, 3})},
        {R"({"values":[1.5,-2]})", unkeyed({1.5, -2})},
        {R"({"v":[{}]})", std::nullopt},
        {R"({"v":[[1,2]]})", std::nullopt},
        {R"({"v":[[]]})", unkeyed({0})},
        {R"({"v":[[[" 4 "]]]})", unkeyed({4})},
        {R"({"v":["0x10", " 5 ", "", false]})", unkeyed({16, 5, 0, 0})},
        {R"({"v":["abc"]})", std::nullopt},
        {R"({"v":["Infinity", "-1e999"]})", unkeyed({kInf, -kInf})},
        {R"({"v":[]})", unkeyed({})},
        {R"({"v":5,"values":[7]})", unkeyed({7})},
        {R"({"v":[1],"values":[7]})", unkeyed({1})},
        {R"({"ch":[7,8]})", keyed({"0", "1"}, {7, 8})},
        {R"({"ch":{"b":1,"10":2,"a":3,"2":4}})", keyed({"2", "10", "b", "a"}, {4, 2, 1, 3})},
        {R"({"ch":{"4294967295":1,"4294967296":2,"01":3,"-1":4,"0":5}})",
         keyed({"0", "4294967295", "4294967296", "01", "-1"}, {5, 1, 2, 3, 4})},
        {R"({"ch":{"temp":20}})", keyed({"temp"}, {20})},
        {R"({"ch":{"t":{}}})", std::nullopt},
        {R"({"ch":{}})", keyed({}, {})},
        {R"({"ch":5})", std::nullopt},
        {R"({"other":[1]})", std::nullopt},
        {R"({"v":[1,}})", std::nullopt},
        {"{\"ch\":{\"\xB0" "C\":1}}", keyed({"\xC2\xB0" "C"}, {1})},  // ISO-8859-1 byte B0 is U+00B0
        {"{\"v\":[\"\\u00a01\\u3000\"]}", unkeyed({1})},
    };
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.text);
        WaveParser p(Protocol::Json);
        auto frames = feed(p, c.text);
        if (c.frame) EXPECT_EQ(frames, std::vector{*c.frame});
        else EXPECT_TRUE(frames.empty());
    }
}

TEST(Json, ScanHandlesSplitsStringsAndNoise) {
    WaveParser p(Protocol::Json);
    // The bytes before the first "{" are skipped, while the open object is held until its end
    // arrives.
    EXPECT_TRUE(feed(p, "noise {\"v\":[1,").empty());
    EXPECT_EQ(feed(p, "2]} more"), std::vector{unkeyed({1, 2})});
    // Braces and escaped quotes inside strings do not end the object.
    EXPECT_EQ(feed(p, R"({"s":"}\"{","v":[3]})"), std::vector{unkeyed({3})});
    // Nested objects: the outer object is the frame.
    EXPECT_EQ(feed(p, R"({"meta":{"a":1},"v":[4]})"), std::vector{unkeyed({4})});
    // A broken object is dropped; the stream goes on.
    EXPECT_EQ(feed(p, R"({"v":[1,,]}{"v":[5]})"), std::vector{unkeyed({5})});
}

TEST(Json, LongUnterminatedObjectIsGivenUp) {
    WaveParser p(Protocol::Json);
    // The object is 5001 bytes long with its brace and has no end. From 4097 bytes on, the parser
    // stops waiting for one.
    std::string junk = "{" + std::string(5000, 'x');
    EXPECT_TRUE(feed(p, junk).empty());
    // Only the "{" is dropped; the bytes after it wait for the next object.
    EXPECT_EQ(p.parse_buffer_size(), 5000u);
    EXPECT_EQ(feed(p, R"({"v":[6]})"), std::vector{unkeyed({6})});

    // Shorter than 4097 bytes: still waiting for its end.
    WaveParser q(Protocol::Json);
    // 7 bytes and 4000 spaces make 4007, still under the limit. Spaces are legal inside JSON, so
    // the object stays valid once "]}" arrives.
    std::string open = "{\"v\":[1" + std::string(4000, ' ');
    EXPECT_TRUE(feed(q, open).empty());
    EXPECT_EQ(q.parse_buffer_size(), open.size());
    EXPECT_EQ(feed(q, "]}"), std::vector{unkeyed({1})});
}

TEST(Json, BufferLimitEmptiesTrailingBytes) {
    WaveParser p(Protocol::Json);
    feed(p, std::string(65537, 'z'));
    EXPECT_EQ(p.parse_buffer_size(), 0u);
    // Exactly 65536 bytes are kept, so the limit is inclusive; one byte more, as above, empties
    // the buffer.
    feed(p, std::string(65536, 'z'));
    EXPECT_EQ(p.parse_buffer_size(), 65536u);
}

TEST(Json, DeeplyNestedArrayDoesNotCrash) {
    WaveParser p(Protocol::Json);
    // 40009 bytes in one chunk, below the buffer limit of 65536 and with the closing brace
    // included. No frame may come of it, and the parser has to go on working for the object that
    // follows.
    std::string deep = "{\"v\":[" + std::string(20000, '[') + "1" + std::string(20000, ']') + "]}";
    EXPECT_TRUE(feed(p, deep).empty());
    EXPECT_EQ(feed(p, R"({"v":[[[2]]]})"), std::vector{unkeyed({2})});
}

// ---- Chunk boundaries ---------------------------------------------------------

std::vector<std::uint8_t> sample_stream(Protocol protocol) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < 200; ++i) {
        float a = static_cast<float>(i) * 0.25f, b = static_cast<float>(-i), c = 1e6f / static_cast<float>(i + 1);
        switch (protocol) {
            case Protocol::JustFloat:
                // Frames 7, 57, 107 and 157 have two floats instead of three. They stand alone,
                // never three in a row, so the channel count holds and they are dropped however
                // the stream is split.
                append(out, i % 50 == 7 ? justfloat({a, b}) : justfloat({a, b, c}));
                break;
            case Protocol::Json: {
                // Mixes the shapes that are hard to split: a plain array, a keyed object followed
                // by a space and a line feed, and junk before an object whose string holds braces
                // and an escaped quote.
                std::string s = i % 3 == 0   ? "{\"v\":[" + std::to_string(a) + "," + std::to_string(b) + "]}"
                                : i % 3 == 1 ? "{\"ch\":{\"t\":\"" + std::to_string(c) + "\",\"2\":" +
                                                   std::to_string(i) + "}} \n"
                                             : "junk{\"s\":\"}{\\\"\",\"values\":[" + std::to_string(i) + "]}";
                append(out, bytes(s));
                break;
            }
            default: {
                // The decimal digits of i are read as hexadecimal after "0x", so i = 17 gives 23.
                // Bad lines, empty fields and both line endings are mixed in.
                std::string s = i % 4 == 0 ? "$" + std::to_string(a) + "," + std::to_string(b) + "\r\n"
                                : i % 4 == 1 ? "ch: 0x" + std::to_string(i) + ",Infinity\n"
                                : i % 4 == 2 ? "bad line\n"
                                             : "v:" + std::to_string(c) + ",,1e3\n";
                append(out, bytes(s));
                break;
            }
        }
    }
    return out;
}

TEST(Chunking, SameFramesWhateverTheChunkBoundaries) {
    struct Setup {
        // What the parser is told; the field below is what it receives. In Auto the same frames
        // must come out as in one feed, although detection sees the start in pieces.
        Protocol mode;
        Protocol stream;
    };
    const Setup setups[] = {
        {Protocol::JustFloat, Protocol::JustFloat}, {Protocol::Json, Protocol::Json},
        {Protocol::FireWater, Protocol::FireWater}, {Protocol::Auto, Protocol::JustFloat},
        {Protocol::Auto, Protocol::Json},           {Protocol::Auto, Protocol::FireWater},
    };
    for (const Setup& s : setups) {
        SCOPED_TRACE(std::string(protocol_text(s.mode)) + " mode, " + std::string(protocol_text(s.stream)));
        auto stream = sample_stream(s.stream);
        WaveParser whole(s.mode);
        auto expected = feed(whole, stream);
        // Guards against an empty comparison: if the stream gave no frames, every split would
        // match it.
        ASSERT_GT(expected.size(), 50u);
        // A fixed seed, set anew for each setup, so a failing round can be repeated.
        std::mt19937 rng(1234);
        for (int round = 0; round < 40; ++round) {
            WaveParser p(s.mode);
            std::vector<WaveFrame> got;
            std::size_t pos = 0;
            // The first 10 rounds use chunks of 0 to 3 bytes, too small to hold a JustFloat tail.
            // A size of 0 feeds an empty chunk and leaves the position as it is.
            std::uniform_int_distribution<std::size_t> size(0, round < 10 ? 3 : 64);
            while (pos < stream.size()) {
                std::size_t n = std::min(size(rng), stream.size() - pos);
                p.feed(std::span(stream).subspan(pos, n), got);
                pos += n;
            }
            ASSERT_EQ(got, expected) << "round " << round;
        }
    }
}

}  // namespace

namespace {

TEST(Json, ManyUnterminatedBracesAreGivenUpInOnePass) {
    WaveParser p(Protocol::Json);
    // Exactly the JSON buffer limit, so the bytes left at the end are decided by giving up objects
    // and not by emptying the buffer.
    std::string braces(65536, '{');
    EXPECT_TRUE(feed(p, braces).empty());
    // Every "{" with 4097 or more bytes after it was given up; the rest waits.
    EXPECT_EQ(p.parse_buffer_size(), 4096u);
    // The brace closes the innermost object, but the outermost is still open and now 4097 bytes
    // long. Dropping its "{" brings the buffer back to 4096.
    EXPECT_TRUE(feed(p, "}").empty());  // 4097 bytes now: still open, first given up
    EXPECT_EQ(p.parse_buffer_size(), 4096u);
}

}  // namespace
