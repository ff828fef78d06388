#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "core/wave/view.h"
#include "tests/wave/wave_test_util.h"

using namespace tidewire::wave;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A channel whose ring keeps at most `limit` samples.
WaveChannel channel_of(std::size_t limit) {
    WaveChannel ch;
    ch.samples = SampleRing(limit);
    return ch;
}

// A wavy value with a spike now and then and, where `gaps` says, a gap.
double value_at(std::uint64_t i, const std::function<bool(std::uint64_t)>& gaps) {
    if (gaps(i)) return kNaN;
    return std::sin(static_cast<double>(i) * 0.05) * 10 + (i % 97 == 0 ? 50.0 : 0.0) + static_cast<double>(i % 3);
}

void push(WaveChannel& ch, std::uint64_t count, const std::function<bool(std::uint64_t)>& gaps) {
    for (std::uint64_t k = 0; k < count; ++k) ch.push(value_at(static_cast<std::uint64_t>(ch.end), gaps));
}

void expect_same(const WaveView& a, const WaveView& b, const std::string& where) {
    ASSERT_EQ(a.traces.size(), b.traces.size()) << where;
    for (std::size_t t = 0; t < a.traces.size(); ++t) {
        EXPECT_EQ(a.traces[t].channel, b.traces[t].channel) << where;
        EXPECT_EQ(a.traces[t].points, b.traces[t].points) << where << ", trace " << t;
    }
    EXPECT_EQ(a.min, b.min) << where;
    EXPECT_EQ(a.max, b.max) << where;
}

// The window a following chart asks for: the newest `samples` samples.
std::pair<double, double> newest(const std::vector<WaveChannel>& channels, double samples) {
    double last = 0;
    for (const WaveChannel& ch : channels) last = std::max(last, ch.end - 1);
    return {last - samples + 1, last};
}

TEST(AlignedView, EqualsThePlainReductionWhenTheWindowStartsOnABucket) {
    std::vector<WaveChannel> channels(2, channel_of(kRingLimit));
    push(channels[0], 5000, [](std::uint64_t i) { return i >= 1200 && i < 1203; });
    push(channels[1], 5000, [](std::uint64_t) { return false; });
    channels[1].gain = -2;  // minimum and maximum change places
    channels[1].offset = 0.5;
    // The window widened by one sample before starts at 0, 1000 and 1500:
    // multiples of the step (a window of 2000 samples at width 100 or 200).
    for (double start : {1.0, 1001.0, 1501.0}) {
        for (std::uint32_t width : {100u, 200u}) {
            const double end = start + 1997;  // widened: start - 1 .. end + 1, 2000 samples
            ViewMemo memo;
            expect_same(compute_aligned_view(channels, start, end, width, 1, memo),
                        compute_view(channels, start, end, width),
                        "start " + std::to_string(start) + " width " + std::to_string(width));
        }
    }
}

// Each case changes the channels between views in its own way; the view
// taken with the memo of every earlier view must equal a view from scratch.
struct FollowCase {
    const char* name;
    std::size_t ring_limit;
    double window;  // samples shown
    std::uint32_t width;
    std::function<bool(std::uint64_t)> gaps;
    // Called before view `round`; may change the channels and the generation.
    std::function<void(std::vector<WaveChannel>&, int round, std::uint32_t& generation)> change;
};

TEST(AlignedView, KeptBucketsGiveTheSameViewAsAFreshScan) {
    const auto no_gaps = [](std::uint64_t) { return false; };
    const std::vector<FollowCase> cases = {
        {"filling, then steady", kRingLimit, 3000, 120, no_gaps, {}},
        {"gaps of every length",
         kRingLimit,
         3000,
         120,
         [](std::uint64_t i) { return (i % 500 >= 200 && i % 500 < 200 + (i / 500) % 40) || i % 331 == 0; },
         {}},
        {"a gap as long as several buckets",
         kRingLimit,
         4000,
         100,
         [](std::uint64_t i) { return i >= 2000 && i < 2300; },
         {}},
        {"eviction: the window is wider than the ring", 2048, 1e6, 64, [](std::uint64_t i) { return i % 777 < 3; }, {}},
        {"eviction inside the window", 4096, 3500, 90, no_gaps, {}},
        {"gain and offset change", kRingLimit, 3000, 120, no_gaps,
         [](std::vector<WaveChannel>& chs, int round, std::uint32_t&) {
             if (round == 6) chs[0].gain = -3;
             if (round == 9) chs[0].offset = 7;
         }},
        {"a channel hidden and shown", kRingLimit, 3000, 120, no_gaps,
         [](std::vector<WaveChannel>& chs, int round, std::uint32_t&) {
             if (round == 5) chs[1].visible = false;
             if (round == 8) chs[1].visible = true;
         }},
        {"cleared: a new generation with fewer samples", kRingLimit, 3000, 120, no_gaps,
         [](std::vector<WaveChannel>& chs, int round, std::uint32_t& generation) {
             if (round != 7) return;
             chs.assign(2, channel_of(kRingLimit));
             ++generation;
         }},
    };
    for (const FollowCase& c : cases) {
        std::vector<WaveChannel> channels(2, channel_of(c.ring_limit));
        std::uint32_t generation = 1;
        ViewMemo memo;
        for (int round = 0; round < 14; ++round) {
            if (c.change) c.change(channels, round, generation);
            // Uneven arrivals: some rounds add less than a bucket, some many buckets.
            const std::uint64_t more = round % 3 == 0 ? 7 : 377 * static_cast<std::uint64_t>(round + 1);
            push(channels[0], more, c.gaps);
            push(channels[1], more / 2 + 1, no_gaps);
            const auto [start, end] = newest(channels, c.window);
            const WaveView kept = compute_aligned_view(channels, start, end, c.width, generation, memo);
            ViewMemo fresh;
            expect_same(kept, compute_aligned_view(channels, start, end, c.width, generation, fresh),
                        std::string(c.name) + ", round " + std::to_string(round));
        }
    }
}

TEST(AlignedView, OlderDataKeepsItsPointsAsTheWindowFollows) {
    std::vector<WaveChannel> channels(1, channel_of(kRingLimit));
    push(channels[0], 20000, [](std::uint64_t i) { return i % 1000 == 500; });
    ViewMemo memo;
    auto [start, end] = newest(channels, 10000);
    const WaveView before = compute_aligned_view(channels, start, end, 100, 1, memo);
    push(channels[0], 1234, [](std::uint64_t) { return false; });
    std::tie(start, end) = newest(channels, 10000);
    const WaveView after = compute_aligned_view(channels, start, end, 100, 1, memo);
    // Step 100: the whole buckets both windows cover are the same points.
    const std::uint64_t lo = 11300, hi = 20000;
    auto inside = [&](const WaveView& v) {
        std::vector<ViewPoint> out;
        for (const ViewPoint& p : v.traces[0].points)
            if (p.x >= lo && p.x < hi) out.push_back(p);
        return out;
    };
    ASSERT_FALSE(inside(before).empty());
    EXPECT_EQ(inside(before), inside(after));
    // Every bucket of that stretch shows its largest and smallest value (the
    // spikes among them), and the gap at 12500.
    const auto points = inside(after);
    for (std::uint64_t k = lo / 100; k < hi / 100; ++k) {
        double top = -1e300, bottom = 1e300, shown_top = -1e300, shown_bottom = 1e300;
        for (std::uint64_t i = 100 * k; i < 100 * (k + 1); ++i) {
            const double v = value_at(i, [](std::uint64_t j) { return j % 1000 == 500; });
            if (std::isnan(v)) continue;
            top = std::max(top, static_cast<double>(static_cast<float>(v)));
            bottom = std::min(bottom, static_cast<double>(static_cast<float>(v)));
        }
        for (const ViewPoint& p : points) {
            if (p.x / 100 != k || !p.y) continue;
            shown_top = std::max(shown_top, *p.y);
            shown_bottom = std::min(shown_bottom, *p.y);
        }
        EXPECT_EQ(shown_top, top) << "bucket " << k;
        EXPECT_EQ(shown_bottom, bottom) << "bucket " << k;
    }
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [](const ViewPoint& p) { return p.x == 12500 && !p.y; }));
}

}  // namespace
