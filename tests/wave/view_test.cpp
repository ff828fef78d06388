/*
 * Checks how compute_view reduces channels to the points of a chart and how the store wraps that
 * with window checks, counters and JSON. A window is first widened and cut to the held samples;
 * then a short range is returned sample by sample, while a long one is split into buckets that
 * keep their telling points. Most tests call compute_view on hand-built channels, and the later
 * ones go through WaveStore. The cursor tests cover reading one rounded position across channels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/wave/store.h"
#include "core/wave/view.h"
#include "tests/wave/wave_test_util.h"

using namespace tidewire;
using namespace tidewire::wave;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A channel holding `values`, the first at sample index `base`.
WaveChannel make_channel(std::vector<double> values, double base = 0) {
    WaveChannel ch;
    // base and end must be set before the first push, because push numbers samples from end.
    ch.base = ch.end = base;
    for (double v : values) ch.push(v);
    return ch;
}

std::vector<std::uint64_t> xs(const Trace& t) {
    std::vector<std::uint64_t> out;
    for (const ViewPoint& p : t.points) out.push_back(p.x);
    return out;
}

TEST(View, ShortWindowGivesEverySample) {
    std::vector<WaveChannel> chans{make_channel({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})};
    // The widened window runs past both ends of the data and is cut to samples 0..9; ten samples
    // in 800 columns need no reduction.
    WaveView v = compute_view(chans, 0, 9, 800);
    ASSERT_EQ(v.traces.size(), 1u);
    EXPECT_EQ(xs(v.traces[0]), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(v.traces[0].points[3], (ViewPoint{3, 3.0}));
    EXPECT_EQ(v.min, 0.0);
    EXPECT_EQ(v.max, 9.0);
}

TEST(View, WindowIsWidenedOneBeforeAndTwoAfter) {
    std::vector<WaveChannel> chans{make_channel(std::vector<double>(100, 1.0))};
    WaveView v = compute_view(chans, 10.5, 20.2, 1000);
    // floor(10.5) - 1 = 9 up to ceil(20.2) + 2 = 23, exclusive.
    auto x = xs(v.traces[0]);
    ASSERT_FALSE(x.empty());
    EXPECT_EQ(x.front(), 9u);
    EXPECT_EQ(x.back(), 22u);
    EXPECT_EQ(x.size(), 14u);
}

TEST(View, BucketsKeepSpikesFirstAndLast) {
    std::vector<double> values(100000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::sin(static_cast<double>(i) * 0.001);
    values[54321] = 50;  // one-sample spike
    std::vector<WaveChannel> chans{make_channel(values)};
    // 99999 samples at 99 per bucket make 1011 buckets, the last one partly filled, which gives
    // the bound of four points each below.
    WaveView v = compute_view(chans, 1, 99997, 1000);  // lo 0, hi 99999: 99999 samples, step 99
    const auto& pts = v.traces[0].points;
    EXPECT_LE(pts.size(), 4u * 1011);
    bool spike = false;
    for (const ViewPoint& p : pts) {
        if (p.x == 54321) spike = p.y == 50.0;
    }
    EXPECT_TRUE(spike);
    EXPECT_EQ(pts.front().x, 0u);
    // The upper bound 99999 is exclusive, so 99998 is the last sample in range although the
    // channel holds one more.
    EXPECT_EQ(pts.back().x, 99998u);
    EXPECT_EQ(v.max, 50.0);
    // Strictly rising x also proves that a sample with two roles, such as first and minimum, is
    // emitted once.
    for (std::size_t i = 1; i < pts.size(); ++i) ASSERT_LT(pts[i - 1].x, pts[i].x);
}

TEST(View, BucketCandidates) {
    struct Case {
        const char* name;
        std::vector<double> values;  // one bucket (width 1)
        std::vector<ViewPoint> expected;
    };
    // A bucket keeps its first, minimum, maximum and last sample in index order. Gaps add the
    // first gap with the sample before it, and the last gap with the sample after it: in the case
    // with gaps at 1, 3 and 5 this adds 0, 1, 5 and 6, and the gap at 3 disappears.
    const Case cases[] = {
        {"first, min, max, last", {5, 1, 9, 3, 4, 6}, {{0, 5.0}, {1, 1.0}, {2, 9.0}, {5, 6.0}}},
        {"equal minima: earlier, equal maxima: later", {5, 1, 9, 1, 9, 6}, {{0, 5.0}, {1, 1.0}, {4, 9.0}, {5, 6.0}}},
        {"min is first, max is last", {0, 1, 2, 3, 4, 5}, {{0, 0.0}, {5, 5.0}}},
        {"constant: first and last", {2, 2, 2, 2, 2}, {{0, 2.0}, {4, 2.0}}},
        {"max before min", {3, 9, 0, 3, 3}, {{0, 3.0}, {1, 9.0}, {2, 0.0}, {4, 3.0}}},
        {"a gap adds its edges", {1, 2, kNaN, 4, 5, 6}, {{0, 1.0}, {1, 2.0}, {2, std::nullopt}, {3, 4.0}, {5, 6.0}}},
        {"many gaps: the outermost edges only",
         {3, kNaN, 0, kNaN, 9, kNaN, 2, 5},
         {{0, 3.0}, {1, std::nullopt}, {2, 0.0}, {4, 9.0}, {5, std::nullopt}, {6, 2.0}, {7, 5.0}}},
        {"nothing valid", {kNaN, kNaN, kNaN, kNaN, kNaN}, {{0, std::nullopt}, {4, std::nullopt}}},
        {"fewer than five give every sample", {4, 1, 1, 4}, {{0, 4.0}, {1, 1.0}, {2, 1.0}, {3, 4.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WaveChannel> chans{make_channel(c.values)};
        // The window is chosen so that widening covers exactly the whole channel: for six values,
        // 1..4 becomes 0 up to 4 + 2 = 6, exclusive.
        WaveView v = compute_view(chans, 1, static_cast<double>(c.values.size()) - 2, 1);
        EXPECT_EQ(v.traces[0].points, c.expected);
    }
}

TEST(View, BucketsAcrossTheRingWrap) {
    // A ring of 8 given 13 values holds samples 5..12; 5..7 sit at the end of
    // its storage and 8..12 at the start.
    WaveChannel ch;
    ch.samples = SampleRing(8);
    // The five leading -1 values are overwritten. If one were still read, it would beat the 0 at
    // sample 9 as minimum. The two 9s, at samples 6 and 11, lie on different sides of the wrap, so
    // the tie rule for maxima is tested across it.
    const double values[] = {-1, -1, -1, -1, -1, 3, 9, 1, 4, 0, 7, 9, 5};
    for (double v : values) ch.push(v);
    ASSERT_EQ(ch.base, 5);
    std::vector<WaveChannel> chans{ch};
    EXPECT_EQ(compute_view(chans, 0, 12, 1).traces[0].points,
              (std::vector<ViewPoint>{{5, 3.0}, {9, 0.0}, {11, 9.0}, {12, 5.0}}));
    // Widening gives 8..12, five samples and so just enough for a bucket: 10 is the one dropped.
    EXPECT_EQ(compute_view(chans, 9, 11, 1).traces[0].points,
              (std::vector<ViewPoint>{{8, 4.0}, {9, 0.0}, {11, 9.0}, {12, 5.0}}));
    // The new sample replaces number 5 in storage. Sample 12 is now kept as the neighbour before
    // the gap, and 13 as both gap and last sample.
    chans[0].push(std::nan(""));  // now 6..13, the gap in the newest slot
    EXPECT_EQ(compute_view(chans, 0, 13, 1).traces[0].points,
              (std::vector<ViewPoint>{{6, 9.0}, {9, 0.0}, {11, 9.0}, {12, 5.0}, {13, std::nullopt}}));
}

TEST(View, ScaledValuesGapsAndHiddenChannels) {
    std::vector<WaveChannel> chans{make_channel({1, 2, 3}), make_channel({4, 5, 6}), make_channel({7, 8, 9})};
    chans[1].visible = false;
    chans[2].gain = 2;
    chans[2].offset = 1;
    chans[0].gain = 1e308;  // 2e308 and 3e308 overflow: gaps
    WaveView v = compute_view(chans, 0, 2, 100);
    ASSERT_EQ(v.traces.size(), 2u);
    // The trace carries the channel's own index, not its position among the visible ones, so
    // hiding channel 1 does not renumber channel 2.
    EXPECT_EQ(v.traces[1].channel, 2u);
    EXPECT_EQ(v.traces[1].points, (std::vector<ViewPoint>{{0, 15.0}, {1, 17.0}, {2, 19.0}}));
    EXPECT_EQ(v.traces[0].points, (std::vector<ViewPoint>{{0, 1e308}, {1, std::nullopt}, {2, std::nullopt}}));
    // The overflowed samples stay out of the bounds; otherwise the maximum would be infinite.
    EXPECT_EQ(v.min, 15.0);
    EXPECT_EQ(v.max, 1e308);
}

TEST(View, WindowOutsideTheDataGivesEmptyTraces) {
    std::vector<WaveChannel> chans{make_channel({1, 2, 3}, 100)};
    WaveView v = compute_view(chans, 0, 50, 10);
    ASSERT_EQ(v.traces.size(), 1u);
    EXPECT_TRUE(v.traces[0].points.empty());
    EXPECT_EQ(v.min, std::nullopt);
    EXPECT_EQ(v.max, std::nullopt);
    // Limits far beyond the range of a 64-bit index must be clamped before they are converted to
    // sample numbers.
    v = compute_view(chans, -1e300, 1e300, 10);
    EXPECT_EQ(xs(v.traces[0]), (std::vector<std::uint64_t>{100, 101, 102}));
}

TEST(View, WindowChecks) {
    struct Case {
        double start, end;
        std::uint32_t width;
        bool valid;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A start equal to the end and a negative start are valid; the width must lie in 1..32768.
    const Case cases[] = {
        {0, 10, 1, true}, {5, 5, 32768, true}, {-3, 2, 100, true},
        {5, 4, 100, false}, {0, 10, 0, false}, {0, 10, 32769, false},
        {kNaN, 10, 100, false}, {0, inf, 100, false}, {-inf, 0, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.end) + " " + std::to_string(c.width));
        EXPECT_EQ(valid_view_window(c.start, c.end, c.width), c.valid);
        // The store is empty, so a valid window still succeeds and only the window check can make
        // a request fail.
        WaveStore s;
        auto r = s.view(c.start, c.end, c.width, 9);
        ASSERT_EQ(r.ok(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(r.error(), CommandError("error.wave.viewport", ""));
        }
    }
}

TEST(View, JsonShapeAndClearedStore) {
    WaveStore s;
    ASSERT_TRUE(s.set_protocol("firewater").ok());
    auto line = fixtures::bytes("a:1.5,2\n");
    s.ingest(line);
    auto r = s.view(0, 0, 10, 77);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(view_to_json(r.value()).dump(),
              R"({"generation":1,"revision":1,"request":77,"traces":[{"channel":0,"points":[[0,1.5]]},)"
              R"({"channel":1,"points":[[0,2.0]]}],"min":1.5,"max":2.0})");
    // Clearing raises both counters from 1 to 2, so an answer computed before it can be told from
    // one computed after. The request number is simply echoed.
    s.clear();
    r = s.view(0, 100, 10, 78);
    EXPECT_EQ(view_to_json(r.value()).dump(),
              R"({"generation":2,"revision":2,"request":78,"traces":[],"min":null,"max":null})");
}

TEST(Cursor, RoundsAndScales) {
    // The second channel holds just sample 100, and the third has a gap at 1, so null appears both
    // for a sample out of range and for one without a value.
    std::vector<WaveChannel> chans{make_channel({0, 1, 2, 3, 4}), make_channel({3}, 100), make_channel({3, kNaN, 3, 3, 3})};
    chans[0].gain = 2;
    chans[0].offset = 1;
    EXPECT_EQ(cursor_values(chans, 2.5), Json::parse("[7, null, 3]"));   // 2.5 reads sample 3
    EXPECT_EQ(cursor_values(chans, 2.49), Json::parse("[5, null, 3]"));
    EXPECT_EQ(cursor_values(chans, 1), Json::parse("[3, null, null]"));
    EXPECT_EQ(cursor_values(chans, 50), Json::parse("[null, null, null]"));
    EXPECT_EQ(cursor_values(chans, 100), Json::parse("[null, 3, null]"));
    EXPECT_EQ(cursor_values(chans, 0.4), Json::parse("[1, null, 3]"));
}

TEST(Cursor, RejectsNegativeAndNonFinite) {
    WaveStore s;
    struct Case {
        double sample;
        const char* detail;
    };
    // -0.4 would round to sample 0, so its rejection shows that the sign is tested before
    // rounding.
    const Case cases[] = {{-0.4, "-0.4"}, {-1, "-1"}, {kNaN, "NaN"},
                          {std::numeric_limits<double>::infinity(), "inf"}};
    for (const Case& c : cases) {
        auto r = s.cursor(c.sample);
        ASSERT_FALSE(r.ok()) << c.detail;
        EXPECT_EQ(r.error(), CommandError("error.wave.viewport", c.detail));
    }
    // Negative zero is not less than zero and passes as sample 0.
    EXPECT_TRUE(s.cursor(-0.0).ok());
    EXPECT_EQ(s.cursor(0).value(), Json::array());
}

}  // namespace
