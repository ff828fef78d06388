// What a misbehaving device can make the store hold and the views answer:
// channels, sample memory and view sizes stay within their limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/wave/store.h"
#include "core/wave/view.h"
#include "tests/wave/wave_test_util.h"

using namespace tidewire;
using namespace tidewire::wave;
using namespace tidewire::wave::fixtures;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void ingest(WaveStore& s, std::string_view text) {
    auto b = bytes(text);
    s.ingest(b);
}

std::unique_ptr<WaveStore> store_with(std::string_view mode, std::size_t ring_limit = kRingLimit,
                                      std::size_t budget = kSampleBudget) {
    auto s = std::make_unique<WaveStore>(ring_limit, budget);
    EXPECT_TRUE(s->set_protocol(mode).ok());
    return s;
}

TEST(HostileInput, LineOfCommasCreatesAtMostTheChannelLimit) {
    auto s = store_with("firewater");
    // 60 KB of commas: 30001 empty values read as 0, in one FireWater line.
    const std::string commas(30000, ',');
    ingest(*s, "x:" + commas + "\n");
    EXPECT_EQ(s->channel_count(), kChannelLimit);
    EXPECT_EQ(s->ignored_values(), 30001 - kChannelLimit);

    const int lines = 3000;
    for (int i = 0; i < lines; ++i) ingest(*s, "x:1\n");
    EXPECT_EQ(s->channel_count(), kChannelLimit);
    EXPECT_EQ(s->sample_count(), lines + 1u);
    // Storage follows the samples held: no ring reserves its full depth up front.
    const std::size_t held = kChannelLimit * (lines + 1);
    EXPECT_GE(s->sample_bytes(), held * sizeof(float));
    EXPECT_LE(s->sample_bytes(), 2 * held * sizeof(float));

    Json summary = s->summary();
    EXPECT_EQ(summary["channels"].size(), kChannelLimit);
    EXPECT_EQ(summary["ignoredValues"], 30001 - kChannelLimit);
    s->clear();
    EXPECT_EQ(s->summary()["ignoredValues"], 0);
    EXPECT_EQ(s->sample_bytes(), 0u);
}

TEST(HostileInput, NewKeysBeyondTheLimitAreIgnored) {
    auto s = store_with("json");
    // Frames of 100 new keys each.
    for (int f = 0; f < 50; ++f) {
        std::string frame = "{\"ch\":{";
        for (int k = 0; k < 100; ++k) {
            if (k > 0) frame += ",";
            frame += "\"k" + std::to_string(f * 100 + k) + "\":" + std::to_string(k);
        }
        ingest(*s, frame + "}}");
    }
    EXPECT_EQ(s->channel_count(), kChannelLimit);
    EXPECT_EQ(s->ignored_values(), 50 * 100 - kChannelLimit);
    Json summary = s->summary();
    EXPECT_EQ(summary["channels"][kChannelLimit - 1]["protocolKey"], "k255");
    // Known keys still reach their channels once the limit is reached.
    ingest(*s, R"({"ch":{"k3":42,"k9999":1}})");
    EXPECT_EQ(s->cursor(50).value()[3], 42.0);
    EXPECT_EQ(s->ignored_values(), 50 * 100 - kChannelLimit + 1);
}

TEST(HostileInput, WideJustFloatFramesKeepTheFirstChannels) {
    auto s = store_with("justfloat");
    std::vector<std::uint8_t> stream;
    for (int f = 0; f < 4; ++f) {
        for (int k = 0; k < 300; ++k) append_float(stream, static_cast<float>(k));
        stream.insert(stream.end(), {0x00, 0x00, 0x80, 0x7F});
    }
    s->ingest(stream);
    EXPECT_EQ(s->channel_count(), kChannelLimit);
    // The first frame fixes the count, the next ones are stored.
    EXPECT_EQ(s->sample_count(), 4u);
    EXPECT_EQ(s->ignored_values(), 4 * (300 - kChannelLimit));
    Json cursor = s->cursor(3).value();
    EXPECT_EQ(cursor[0], 0.0);
    EXPECT_EQ(cursor[kChannelLimit - 1], 255.0);
}

// With more channels than the budget holds at full depth, every ring keeps a
// power-of-two share, dropping its oldest samples; the newest stay.
TEST(HostileInput, SampleBudgetSharesTheRings) {
    auto s = store_with("firewater", 64, 256);  // 4 channels at full depth
    for (int i = 0; i < 100; ++i) ingest(*s, "x:" + std::to_string(i) + ",1,2,3\n");
    Json summary = s->summary();
    EXPECT_EQ(summary["channels"][0]["base"], 36);
    EXPECT_EQ(s->sample_bytes(), 4 * 64 * sizeof(float));

    ingest(*s, "x:100,1,2,3,4\n");  // a fifth channel: 256 / 5 gives rings of 32
    summary = s->summary();
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(summary["channels"][c]["base"], 69) << c;
        EXPECT_EQ(summary["channels"][c]["end"], 101) << c;
    }
    EXPECT_EQ(summary["channels"][4]["base"], 100);
    EXPECT_EQ(s->cursor(69).value()[0], 69.0);
    EXPECT_TRUE(s->cursor(68).value()[0].is_null());
    EXPECT_EQ(s->cursor(100).value()[0], 100.0);
    // Statistics still cover every value ever pushed.
    EXPECT_EQ(summary["channels"][0]["min"], 0.0);
    for (int i = 0; i < 100; ++i) ingest(*s, "x:1,1,1,1,1\n");
    EXPECT_LE(s->sample_bytes(), 256 * sizeof(float));
    EXPECT_EQ(s->summary()["channels"][4]["base"], 201 - 32);
}

TEST(HostileInput, RingLimitChangesKeepOrder) {
    SampleRing ring(8);
    for (int i = 0; i < 13; ++i) ring.push(static_cast<float>(i));  // holds 5..12, wrapped
    EXPECT_EQ(ring.set_limit(3), 5u);
    EXPECT_EQ(ring.copy(), (std::vector<float>{10, 11, 12}));
    EXPECT_EQ(ring.storage_bytes(), 3 * sizeof(float));
    ring.push(13);
    EXPECT_EQ(ring.copy(), (std::vector<float>{11, 12, 13}));
    EXPECT_EQ(ring.set_limit(5), 0u);  // a higher limit grows from the newest on
    ring.push(14);
    ring.push(15);
    ring.push(16);
    EXPECT_EQ(ring.copy(), (std::vector<float>{12, 13, 14, 15, 16}));
}

// A channel full of gaps at every other sample, viewed over its whole length.
WaveChannel gappy_channel(std::size_t samples) {
    WaveChannel ch;
    for (std::size_t i = 0; i < samples; ++i) ch.push(i % 2 ? kNaN : std::sin(static_cast<double>(i)));
    return ch;
}

TEST(HostileInput, ViewAnswersStayBounded) {
    // A huge width over 64 channels: each trace reduced for at most
    // kViewBucketBudget / 64 columns, at most 8 points per bucket even with gaps.
    std::vector<WaveChannel> chans(64, gappy_channel(100000));
    WaveView v = compute_view(chans, 0, 100000, kMaxViewWidth);
    const std::size_t columns = kViewBucketBudget / 64;
    ASSERT_EQ(view_columns(kMaxViewWidth, 64), columns);
    ASSERT_EQ(v.traces.size(), 64u);
    for (const Trace& t : v.traces) EXPECT_LE(t.points.size(), 8 * (2 * columns)) << t.channel;
    // The gaps are still there: nulls break the line.
    const auto nulls =
        std::count_if(v.traces[0].points.begin(), v.traces[0].points.end(), [](const ViewPoint& p) { return !p.y; });
    EXPECT_GT(nulls, 0);

    // One channel: the width alone is clamped.
    EXPECT_EQ(view_columns(kMaxViewWidth, 1), kViewColumnLimit);
    EXPECT_EQ(view_columns(100, 1), 100u);
    EXPECT_EQ(view_columns(1, kChannelLimit), 1u);
    EXPECT_EQ(view_columns(kMaxViewWidth, kChannelLimit), kViewBucketBudget / kChannelLimit);
    std::vector<WaveChannel> one(1, gappy_channel(100000));
    EXPECT_LE(compute_view(one, 0, 100000, kMaxViewWidth).traces[0].points.size(), 8 * 2 * kViewColumnLimit);
}

}  // namespace
