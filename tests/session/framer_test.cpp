/*
 * Drives a Framer with scripted chunks, idle checks and flushes and compares the items it returns
 * with tables written by hand. Time is not read from a clock: the tests pass offsets from a fixed
 * start, so the edges of the timeout can be hit to the millisecond. A second group checks which
 * framing settings are accepted and which update wins. The last part rebuilds frames from the
 * items and checks, over seeded random data, that the frames depend on the bytes and not on how
 * they were cut into chunks.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/session/framer.h"
#include "core/session/framing_config.h"
#include "tests/session/item_builders.h"

using namespace tidewire;
using namespace tidewire::session;
using namespace tidewire::session::testing;
using namespace std::chrono_literals;

namespace {

using Clock = Framer::Clock;
const Clock::time_point t0{};

// One scripted call on the Framer. Bytes matter just for Feed, and the time for Feed and Idle;
// Flush takes neither.
struct Step {
    enum Kind { Feed, Idle, Flush } kind;
    Bytes bytes;
    std::chrono::milliseconds at{0};
};
Step feed(Bytes b, std::chrono::milliseconds at = 0ms) { return {Step::Feed, std::move(b), at}; }
Step idle_at(std::chrono::milliseconds at) { return {Step::Idle, {}, at}; }
Step flush() { return {Step::Flush, {}, 0ms}; }

struct Case {
    const char* name;
    FrameRule rule;
    std::vector<Step> steps;
    ReceiveItems expected;  // all items of all steps, in order
};

std::string show(const ReceiveItems& items) { return to_json(items).dump(); }

}  // namespace

TEST(Framer, RuleCases) {
    // How to read the table, with fixed 3: bytes 1 and 2 leave at once as a piece of frame 0. Byte
    // 3 completes that frame, so it goes out as a piece with an end marker, idle false. Bytes 4 to
    // 6 lie whole in their chunk and become a frames item. A frames item carries the id of its
    // last frame: three frames from 0 give id 2. In the case with adjust -4 the field holds 5, and
    // 5 - 4 = 1 is shorter than the two header bytes, so the frame ends right after the field.
    const Case cases[] = {
        {"fixed 4: one frame, then the rest ends by the timeout",
         FrameRule::fixed(4),
         {feed({1, 2, 3, 4, 5, 6}), idle_at(99ms), idle_at(100ms)},
         {frames_item({1, 2, 3, 4}, 0, {4}), partial({5, 6}, 1), end_marker(1, true)}},
        {"fixed 2: all complete frames of a chunk form one item",
         FrameRule::fixed(2),
         {feed({1, 2, 3, 4, 5, 6, 7})},
         {frames_item({1, 2, 3, 4, 5, 6}, 2, {2, 2, 2}), partial({7}, 3)}},
        {"fixed 3 across chunks: rest of a frame, then an end marker",
         FrameRule::fixed(3),
         {feed({1, 2}), feed({3, 4, 5, 6})},
         {partial({1, 2}, 0), partial({3}, 0), end_marker(0, false), frames_item({4, 5, 6}, 1, {3})}},
        {"tail CR LF split between chunks",
         FrameRule::delimiter({}, {0x0D, 0x0A}),
         {feed({0x41, 0x0D}), feed({0x0A, 0x42})},
         {partial({0x41, 0x0D}, 0), partial({0x0A}, 0), end_marker(0, false), partial({0x42}, 1)}},
        {"tail: several lines in one chunk",
         FrameRule::delimiter({}, {0x0A}),
         {feed({1, 0x0A, 2, 3, 0x0A, 4})},
         {frames_item({1, 0x0A, 2, 3, 0x0A}, 1, {2, 3}), partial({4}, 2)}},
        {"tail of three bytes completed one byte at a time",
         FrameRule::delimiter({}, {7, 8, 9}),
         {feed({1, 7}), feed({8}), feed({9, 2})},
         {partial({1, 7}, 0), partial({8}, 0), partial({9}, 0), end_marker(0, false), partial({2}, 1)}},
        {"tail does not match across a frame boundary",
         FrameRule::delimiter({}, {5, 5}),
         {feed({5, 5, 5, 1, 5, 5})},
         {frames_item({5, 5, 5, 1, 5, 5}, 1, {2, 4})}},
        {"head AA: the head starts a new frame",
         FrameRule::delimiter({0xAA}, {}),
         {feed({1, 2, 0xAA, 3})},
         {frames_item({1, 2}, 0, {2}), partial({0xAA, 3}, 1)}},
        {"head AA 55: a false start is released into the running frame",
         FrameRule::delimiter({0xAA, 0x55}, {}),
         {feed({0xAA, 0xAA, 0x55, 0x10})},
         {frames_item({0xAA}, 0, {1}), partial({0xAA, 0x55, 0x10}, 1)}},
        {"head split across chunks is held until it resolves",
         FrameRule::delimiter({0xAA, 0x55}, {}),
         {feed({1, 0xAA}), feed({0x55, 2})},
         {partial({1}, 0), end_marker(0, false), partial({0xAA, 0x55, 2}, 1)}},
        {"held head bytes that never complete are flushed into the frame",
         FrameRule::delimiter({0xAA, 0x55}, {}),
         {feed({1, 0xAA}), flush()},
         {partial({1}, 0), partial({0xAA}, 0), end_marker(0, true)}},
        {"head and tail: head bytes do not count toward the tail",
         FrameRule::delimiter({0x55}, {0x55, 0x0D}),
         {feed({0x55, 0x0D, 1, 0x55})},
         {frames_item({0x55, 0x0D, 1}, 0, {3}), partial({0x55}, 1)}},
        {"length field big endian at offset 2",
         FrameRule::length_field(2, 2, true, 0),
         {feed({0xAA, 0x55, 0x00, 0x06, 0x01, 0x02})},
         {frames_item({0xAA, 0x55, 0x00, 0x06, 0x01, 0x02}, 0, {6})}},
        {"length field little endian reads 0x0600: frame stays open",
         FrameRule::length_field(2, 2, false, 0),
         {feed({0xAA, 0x55, 0x00, 0x06, 0x01, 0x02}), idle_at(100ms)},
         {partial({0xAA, 0x55, 0x00, 0x06, 0x01, 0x02}, 0), end_marker(0, true)}},
        {"length field plus adjust of 1 ends the frame at the field",
         FrameRule::length_field(1, 1, true, -4),
         {feed({9, 5, 7, 8})},
         {frames_item({9, 5}, 0, {2}), partial({7, 8}, 1)}},
        {"length field with adjust counts the header",
         FrameRule::length_field(0, 1, true, 1),
         {feed({2, 0xA, 0xB, 1, 0xC})},
         {frames_item({2, 0xA, 0xB, 1, 0xC}, 1, {3, 2})}},
        {"length field of four bytes, little endian",
         FrameRule::length_field(0, 4, false, 0),
         {feed({5, 0}), feed({0, 0, 9})},
         {partial({5, 0}, 0), partial({0, 0, 9}, 0), end_marker(0, false)}},
        {"timeout rule: one piece per chunk, ended by silence",
         FrameRule::timeout(),
         {feed({1, 2}), feed({3}, 50ms), idle_at(149ms), idle_at(150ms), feed({4}, 151ms)},
         {partial({1, 2}, 0), partial({3}, 0), end_marker(0, true), partial({4}, 1)}},
        {"timeout ends a frame at the next chunk too",
         FrameRule::timeout(),
         {feed({1}), feed({2}, 200ms)},
         {partial({1}, 0), end_marker(0, true), partial({2}, 1)}},
        {"flush with nothing open produces nothing",
         FrameRule::fixed(2),
         {feed({1, 2}), flush()},
         {frames_item({1, 2}, 0, {2})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh counter per case makes frame ids start at 0, as the table expects. The Framer
        // works on this counter and not on a copy, so it is declared first and outlives the
        // Framer.
        std::atomic<std::uint64_t> ids{0};
        Framer framer(ids);
        // The cases share a timeout of 100 ms, counted from the last chunk: with bytes at 0 ms and
        // 50 ms, the check at 149 ms yields nothing and the one at 150 ms ends the frame.
        framer.set_rule(c.rule, 100ms);
        ReceiveItems got;
        for (const auto& s : c.steps) {
            ReceiveItems items;
            switch (s.kind) {
                case Step::Feed: items = framer.feed(s.bytes, t0 + s.at); break;
                case Step::Idle: items = framer.idle_check(t0 + s.at); break;
                case Step::Flush: items = framer.flush(); break;
            }
            got.insert(got.end(), items.begin(), items.end());
        }
        EXPECT_EQ(show(got), show(c.expected));
    }
}

TEST(Framer, ItemsCarryTheGenerationInUse) {
    std::atomic<std::uint64_t> ids{0};
    Framer framer(ids);
    framer.set_rule(FrameRule::fixed(2), 100ms);
    framer.set_generation(7);
    auto items = framer.feed(Bytes{1, 2, 3}, t0);
    // The piece of frame 1 has already left with generation 7; the end marker that flush gives for
    // the same frame carries 8.
    framer.set_generation(8);
    auto flushed = framer.flush();
    EXPECT_EQ(show(items), show({frames_item({1, 2}, 0, {2}, false, 7), partial({3}, 1, 7)}));
    EXPECT_EQ(show(flushed), show({end_marker(1, true, 8)}));
}

TEST(FramingConfig, ValidatesAndIgnoresOlderGenerations) {
    struct Bad {
        std::uint64_t timeout;
        FrameRule rule;
        const char* code;
        const char* detail;
    };
    // Several values lie one past a limit that is accepted further down, such as 60001 ms, a fixed
    // length of 65537 and an offset of 1025. The expected detail is the timeout passed in, even
    // where the rule is at fault.
    const Bad bad[] = {
        {0, FrameRule::timeout(), "error.serial.framing", "0"},
        {60001, FrameRule::timeout(), "error.serial.framing", "60001"},
        {100, FrameRule::delimiter({}, {}), "error.serial.frameRule", "100"},
        {100, FrameRule::delimiter(Bytes(17, 1), {}), "error.serial.frameRule", "100"},
        {50, FrameRule::fixed(0), "error.serial.frameRule", "50"},
        {50, FrameRule::fixed(65537), "error.serial.frameRule", "50"},
        {50, FrameRule::length_field(1025, 1, true, 0), "error.serial.frameRule", "50"},
        {50, FrameRule::length_field(0, 3, true, 0), "error.serial.frameRule", "50"},
        {50, FrameRule::length_field(0, 2, true, 65537), "error.serial.frameRule", "50"},
        {50, FrameRule::length_field(0, 2, true, -65537), "error.serial.frameRule", "50"},
    };
    FramingConfig config;
    for (const auto& b : bad) {
        // Rejected calls use generation 5, above the 3 used later; had one of them been recorded,
        // the valid update with 3 would count as late.
        Status s = config.configure(b.timeout, b.rule, 5);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error(), CommandError(b.code, b.detail));
    }
    auto initial = config.get();
    EXPECT_EQ(initial.rule, FrameRule::timeout());
    EXPECT_EQ(initial.timeout_ms, 100u);
    EXPECT_EQ(initial.generation, 0u);

    ASSERT_TRUE(config.configure(60000, FrameRule::length_field(1024, 4, false, -65536), 3).ok());
    // An older generation still returns ok when its values are valid; it is the stored settings
    // that stay as they were.
    ASSERT_TRUE(config.configure(1, FrameRule::fixed(65536), 2).ok());  // late, ignored
    auto now = config.get();
    EXPECT_EQ(now.timeout_ms, 60000u);
    EXPECT_EQ(now.generation, 3u);
    EXPECT_EQ(now.rule, FrameRule::length_field(1024, 4, false, -65536));
}

// Splitting the same bytes into chunks differently must give the same frames:
// same boundaries and same bytes.
namespace {

struct Frame {
    Bytes bytes;
    bool idle;
    bool operator==(const Frame&) const = default;
};

// Rebuilds frames from items the way the interface does.
class Assembler {
public:
    // Returns void because the ASSERT macros leave the function on failure; such a failure ends
    // this call, not the whole test.
    void add(const ReceiveItems& items) {
        for (const auto& it : items) {
            if (it.is_frames()) {
                std::size_t pos = 0;
                ASSERT_TRUE(open_.empty()) << "frames item while a frame is open";
                // The lengths cut the joined data into frames: five bytes with lengths 2 and 3
                // give bytes 0-1 and 2-4. They must use up the data exactly.
                for (auto len : it.frames) {
                    frames.push_back({Bytes(it.data.begin() + pos, it.data.begin() + pos + len), it.idle});
                    pos += len;
                }
                ASSERT_EQ(pos, it.data.size());
            } else if (it.is_partial()) {
                ASSERT_FALSE(it.data.empty());
                auto& f = open_[it.frame_id];
                f.insert(f.end(), it.data.begin(), it.data.end());
                ASSERT_EQ(open_.size(), 1u) << "two frames open at once";
            } else {
                auto found = open_.find(it.frame_id);
                ASSERT_NE(found, open_.end()) << "end marker for a frame never opened";
                frames.push_back({found->second, it.idle});
                open_.erase(found);
            }
        }
    }
    bool idle_open() const { return open_.empty(); }
    std::vector<Frame> frames;

private:
    std::map<std::uint64_t, Bytes> open_;
};

// Cuts must be ascending offsets into data. The rest after the last cut is fed as one more chunk,
// so an empty list feeds everything at once; 8 bytes with cuts 2 and 5 are fed as 0-1, 2-4 and
// 5-7. The time stays at t0, so the timeout ends no frame here.
std::vector<Frame> frames_of(const FrameRule& rule, const Bytes& data, const std::vector<std::size_t>& cuts) {
    std::atomic<std::uint64_t> ids{0};
    Framer framer(ids);
    framer.set_rule(rule, 100ms);
    Assembler a;
    std::size_t pos = 0;
    for (std::size_t cut : cuts) {
        a.add(framer.feed(std::span(data).subspan(pos, cut - pos), t0));
        pos = cut;
    }
    a.add(framer.feed(std::span(data).subspan(pos), t0));
    // Flush releases held head bytes and ends the open frame, so the frames can cover the whole
    // input.
    a.add(framer.flush());
    EXPECT_TRUE(a.idle_open());
    return a.frames;
}

}  // namespace

TEST(Framer, AnySplitGivesTheSameFrames) {
    // A fixed seed repeats the same data on each run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Few distinct byte values so heads and tails occur often, with overlaps.
    auto random_bytes = [&](std::size_t n) {
        Bytes b(n);
        for (auto& x : b) x = static_cast<std::uint8_t>(pick(0, 3));
        return b;
    };
    // The byte values 0 to 3 shape the length rules too. For offset 1, two bytes, little endian,
    // adjust 3, a second field byte of 1 already asks for at least 259 bytes, more than the 200 of
    // a round, so flush ends that frame. For offset 2, one byte, adjust -1, the length is at most
    // 2, below the 3 header bytes, so a frame ends at the field.
    const std::vector<FrameRule> rules = {
        FrameRule::fixed(1),
        FrameRule::fixed(5),
        FrameRule::delimiter({}, {1}),
        FrameRule::delimiter({}, {1, 2}),
        FrameRule::delimiter({}, {1, 1, 2}),
        FrameRule::delimiter({3}, {}),
        FrameRule::delimiter({3, 3, 0}, {}),
        FrameRule::delimiter({2, 3}, {3, 1}),
        FrameRule::delimiter({1}, {1}),
        FrameRule::length_field(0, 1, true, 0),
        FrameRule::length_field(1, 2, false, 3),
        FrameRule::length_field(2, 1, true, -1),
    };
    for (const auto& rule : rules) {
        SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(rule.kind) << " head "
                                          << rule.head.size() << " tail " << rule.tail.size());
        for (int round = 0; round < 40; ++round) {
            Bytes data = random_bytes(static_cast<std::size_t>(pick(0, 200)));
            auto whole = frames_of(rule, data, {});
            std::size_t total = 0;
            for (const auto& f : whole) total += f.bytes.size();
            ASSERT_EQ(total, data.size()) << "bytes lost or duplicated";

            std::vector<std::size_t> single;  // every byte its own chunk
            for (std::size_t i = 1; i < data.size(); ++i) single.push_back(i);
            ASSERT_EQ(frames_of(rule, data, single), whole);

            std::vector<std::size_t> cuts;
            // Each position is cut with a chance of 1 in 7, which gives chunks of mixed sizes.
            for (std::size_t i = 1; i < data.size(); ++i)
                if (pick(0, 6) == 0) cuts.push_back(i);
            ASSERT_EQ(frames_of(rule, data, cuts), whole);
        }
    }
}
