/*
 * Checks find_trigger, which looks for the newest sample where a channel crosses a level, and
 * time_anchors, which pairs sample indices with arrival times. Channels are filled by pushing
 * values and then shifted to a base, so the search and its expected results use absolute sample
 * indices. The first test runs a table over a single channel; the second adds scaling, a longer
 * neighbour and a channel whose indices start late.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/wave/trigger.h"

using namespace tidewire::wave;

namespace {

constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

// A channel holding `values` at sample indices base .. base + size - 1.
WaveChannel channel_of(const std::vector<double>& values, double base = 0, double gain = 1, double offset = 0) {
    // Values are pushed from index 0, then base and end move by the same amount, so the range
    // between them still matches the number of values.
    WaveChannel ch;
    ch.gain = gain;
    ch.offset = offset;
    for (double v : values) ch.push(v);
    ch.base += base;
    ch.end += base;
    return ch;
}

struct TriggerCase {
    const char* name;
    std::vector<double> values;
    Edge edge;
    double level;
    // Number of samples that must already exist after the crossing.
    std::uint64_t post;
    // How far back the search reaches: from newest sample 9, 3 still includes the edge at 6, while
    // 2 stops short of it.
    std::uint64_t within;
    std::optional<std::uint64_t> expected;
};

TEST(Trigger, NewestCrossingTable) {
    const std::vector<double> square = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0};
    // With post 4 the latest usable edge is 9 - 4 = 5, so the one at 6 is too recent and 2 is
    // found. A rising crossing needs the earlier sample below the level and the later one at or
    // above it.
    const TriggerCase cases[] = {
        {"newest rising edge", square, Edge::Rising, 0.5, 0, 100, 6},
        {"newest falling edge", square, Edge::Falling, 0.5, 0, 100, 8},
        {"post pushes the search back a period", square, Edge::Rising, 0.5, 4, 100, 2},
        {"no room after any edge", square, Edge::Rising, 0.5, 8, 100, std::nullopt},
        {"level reached exactly counts as crossed", {0, 1, 2, 3}, Edge::Rising, 2, 0, 100, 2},
        {"starting at the level is no rising crossing", {2, 3, 4}, Edge::Rising, 2, 0, 100, std::nullopt},
        {"search limited to `within` samples", square, Edge::Rising, 0.5, 0, 2, std::nullopt},
        {"within reaching exactly the edge", square, Edge::Rising, 0.5, 0, 3, 6},
        {"a gap beside the edge is no crossing", {0, 1, 0, kGap, 1, 1}, Edge::Rising, 0.5, 0, 100, 1},
        {"a flat signal never triggers", {1, 1, 1, 1}, Edge::Rising, 1, 0, 100, std::nullopt},
        {"one sample cannot cross", {5}, Edge::Rising, 0, 0, 100, std::nullopt},
    };
    for (const TriggerCase& c : cases) {
        std::vector<WaveChannel> channels{channel_of(c.values)};
        EXPECT_EQ(find_trigger(channels, {0, c.level, c.edge, c.post, c.within}), c.expected) << c.name;
    }
}

TEST(Trigger, DisplayedValuesOtherChannelsAndEvictedSamples) {
    // The level is in displayed values: raw 0/1 with gain 10 and offset -5 swings -5..5.
    std::vector<WaveChannel> channels{channel_of({0, 1, 0, 1}, 0, 10, -5)};
    EXPECT_EQ(find_trigger(channels, {0, 0, Edge::Rising, 0, 100}), 3u);
    EXPECT_EQ(find_trigger(channels, {0, 6, Edge::Rising, 0, 100}), std::nullopt);

    // A longer second channel sets the newest sample: post counts from it.
    channels.push_back(channel_of({0, 0, 0, 0, 0, 0}));
    // The newest sample is now 5: post 2 admits edges up to 3, post 3 only up to 2, which leaves
    // the one at 1.
    EXPECT_EQ(find_trigger(channels, {0, 0, Edge::Rising, 2, 100}), 3u);
    EXPECT_EQ(find_trigger(channels, {0, 0, Edge::Rising, 3, 100}), 1u);
    // Index 2 is past the two channels, which gives no trigger.
    EXPECT_EQ(find_trigger(channels, {2, 0, Edge::Rising, 0, 100}), std::nullopt);

    // A channel whose oldest samples were dropped: indices keep counting from its base.
    std::vector<WaveChannel> late{channel_of({0, 1, 1, 0}, 1000)};
    EXPECT_EQ(find_trigger(late, {0, 0.5, Edge::Rising, 0, 100}), 1001u);
    EXPECT_EQ(find_trigger(late, {0, 0.5, Edge::Falling, 0, 100}), 1003u);
}

TEST(TimeAnchors, SpreadOverTheWindowAndClippedToHeldTimes) {
    Timeline timeline;
    timeline.push(1'000'000'000, 5);  // samples 0..4 at 0 s
    timeline.push(1'500'000'000, 5);  // samples 5..9 at 0.5 s
    // Both ends are included, so four anchors over 0..9 are 9 / 3 = 3 samples apart.
    auto anchors = time_anchors(timeline, 0, 9, 4);
    ASSERT_EQ(anchors.size(), 4u);
    EXPECT_EQ(anchors[0], (SampleTime{0, 0.0}));
    EXPECT_EQ(anchors[1], (SampleTime{3, 0.0}));
    EXPECT_EQ(anchors[2], (SampleTime{6, 0.5}));
    EXPECT_EQ(anchors[3], (SampleTime{9, 0.5}));

    // More anchors than samples: each sample once.
    EXPECT_EQ(time_anchors(timeline, 2, 4, 100).size(), 3u);
    // Beyond the held samples: clipped; nothing held there: empty.
    EXPECT_EQ(time_anchors(timeline, 8, 50, 10).back(), (SampleTime{9, 0.5}));
    EXPECT_TRUE(time_anchors(timeline, 20, 30, 10).empty());
    EXPECT_TRUE(time_anchors(timeline, 5, 4, 10).empty());
    EXPECT_TRUE(time_anchors(Timeline{}, 0, 9, 4).empty());
}

}  // namespace
