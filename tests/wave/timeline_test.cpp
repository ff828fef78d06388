// Arrival times, lookups in seconds, window statistics, stream health and the
// CSV time column.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/wave/csv.h"
#include "core/wave/store.h"
#include "core/wave/timeline.h"
#include "core/wave/window_stats.h"
#include "tests/wave/wave_test_util.h"

using namespace tidewire;
using namespace tidewire::wave;

namespace {

constexpr std::uint64_t kMs = 1'000'000;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Feeds FireWater lines, each chunk arriving at its own millisecond.
struct Arrival {
    std::uint64_t ms;
    const char* text;
};
std::unique_ptr<WaveStore> store_fed(std::initializer_list<Arrival> chunks, std::size_t ring_limit = kRingLimit) {
    auto s = std::make_unique<WaveStore>(ring_limit);
    EXPECT_TRUE(s->set_protocol("firewater").ok());
    for (const Arrival& a : chunks) {
        auto b = fixtures::bytes(a.text);
        s->ingest(b, 1000 * kMs + a.ms * kMs);  // the clock does not start at 0
    }
    return s;
}

TEST(Timeline, LookupsBetweenSecondsAndSamples) {
    // Samples 0,1 at 0 ms (one chunk), 2 at 10 ms, 3,4 at 30 ms, 5 at 100 ms.
    Timeline t;
    const std::uint64_t origin = 5000 * kMs;
    t.push(origin, 2);
    t.push(origin + 10 * kMs);
    t.push(origin + 30 * kMs, 2);
    t.push(origin + 100 * kMs);
    ASSERT_EQ(t.end(), 6u);
    EXPECT_DOUBLE_EQ(*t.seconds(3), 0.03);
    EXPECT_EQ(t.seconds(6), std::nullopt);

    struct Case {
        double seconds;
        std::uint64_t at_or_after;
        std::optional<std::uint64_t> at_or_before;
        std::uint64_t nearest;
    };
    const Case cases[] = {
        {-1, 0, std::nullopt, 0},  // before the first sample
        {0, 0, 1, 0},              // two samples share a time: after takes the first, before the last
        {0.005, 2, 1, 0},          // halfway: the earlier side wins the tie
        {0.006, 2, 1, 2},
        {0.03, 3, 4, 3},
        {0.065, 5, 4, 3},  // halfway between 30 and 100 ms
        {0.5, 6, 5, 5},    // after the last sample
        {kNaN, 0, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(t.first_at_or_after(c.seconds), c.at_or_after);
        EXPECT_EQ(t.last_at_or_before(c.seconds), c.at_or_before);
        EXPECT_EQ(t.nearest(c.seconds), c.nearest);
    }
}

TEST(Timeline, TimesNeverGoBackwards) {
    Timeline t;
    t.push(100 * kMs);
    t.push(90 * kMs);  // a clock reading earlier than the last one
    EXPECT_EQ(t.seconds(1), 0.0);
    EXPECT_EQ(t.first_at_or_after(0), 0u);
}

TEST(Timeline, TimesAreEvictedWithTheSamplesAndStorageFollowsWhatIsHeld) {
    auto s = store_fed({{0, "a:1\n"}, {10, "a:2\n"}, {20, "a:3\n"}}, 4);
    EXPECT_LE(s->time_bytes(), 4 * sizeof(std::uint64_t));
    for (std::uint64_t ms = 30; ms <= 90; ms += 10) {
        auto b = fixtures::bytes("a:" + std::to_string(ms) + "\n");
        s->ingest(b, 1000 * kMs + ms * kMs);
    }
    // Ten frames into rings of four: samples 6..9 are held, at 60..90 ms.
    Json sum = s->summary();
    EXPECT_EQ(sum["channels"][0]["base"], 6);
    EXPECT_EQ(sum["time"], Json::parse(R"({"first":0.06,"last":0.09})"));
    EXPECT_EQ(s->time_bytes(), 4 * sizeof(std::uint64_t));
    // A time before the oldest held sample reads the oldest held.
    Json c = s->cursor_with_time(std::nullopt, 0.0).value();
    EXPECT_EQ(c, Json::parse(R"({"sample":6,"time":0.06,"values":[60.0]})"));
    // A sample whose time is gone has no time, and no value either.
    EXPECT_EQ(s->cursor_with_time(2.0, std::nullopt).value(),
              Json::parse(R"({"sample":2,"time":null,"values":[null]})"));

    s->clear();
    EXPECT_EQ(s->summary()["time"], Json::parse(R"({"first":null,"last":null})"));
    auto b = fixtures::bytes("a:1\n");
    s->ingest(b, 7000 * kMs);
    EXPECT_EQ(s->summary()["time"]["first"], 0.0);  // the first sample after a clear is the new origin
}

TEST(Timeline, CursorInTimeAndItsErrors) {
    auto s = store_fed({{0, "a:1,10\n"}, {40, "a:2,20\n"}});
    EXPECT_EQ(s->cursor_with_time(std::nullopt, 0.03).value(),
              Json::parse(R"({"sample":1,"time":0.04,"values":[2.0,20.0]})"));
    EXPECT_EQ(s->cursor_with_time(0.6, std::nullopt).value(),
              Json::parse(R"({"sample":1,"time":0.04,"values":[2.0,20.0]})"));
    EXPECT_EQ(s->cursor_with_time(std::nullopt, INFINITY).error(), CommandError("error.wave.viewport", "inf"));
    EXPECT_EQ(s->cursor_with_time(-1.0, std::nullopt).error().code, "error.wave.viewport");
    WaveStore empty;
    EXPECT_EQ(empty.cursor_with_time(std::nullopt, 1.0).value(),
              Json::parse(R"({"sample":null,"time":null,"values":[]})"));
}

TEST(Timeline, ViewOnTheTimeAxis) {
    // 0..3 at 0 ms, 4 at 100 ms, 5..6 at 2000 ms: a long silence before 5.
    auto s = store_fed({{0, "a:0\na:1\na:2\na:3\n"}, {100, "a:4\n"}, {2000, "a:5\na:6\n"}});
    struct Case {
        const char* name;
        double start, end;
        std::vector<std::uint64_t> xs;
    };
    const Case cases[] = {
        // The samples within the window, widened by one before and two after.
        {"around 100 ms", 0.05, 0.15, {3, 4, 5}},
        {"inside the silence", 0.5, 1.5, {3, 4, 5, 6}},  // still the samples on both sides
        {"everything", 0, 3, {0, 1, 2, 3, 4, 5, 6}},
        {"after the data", 5, 6, {5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = s->view(c.start, c.end, 100, 1, Axis::Time);
        ASSERT_TRUE(v.ok());
        ASSERT_EQ(v.value().traces.size(), 1u);
        std::vector<std::uint64_t> xs;
        for (const ViewPoint& p : v.value().traces[0].points) xs.push_back(p.x);
        EXPECT_EQ(xs, c.xs);
        ASSERT_TRUE(v.value().times);
        ASSERT_EQ(v.value().times->size(), c.xs.size());
        for (const SampleTime& t : *v.value().times) EXPECT_EQ(t.seconds, t.x < 4 ? 0.0 : t.x == 4 ? 0.1 : 2.0);
    }
    // The sample axis keeps its meaning and carries no times.
    auto plain = s->view(0, 6, 100, 1, Axis::Samples);
    EXPECT_FALSE(plain.value().times);
    EXPECT_EQ(view_to_json(plain.value()).dump(), view_json_text(plain.value()));
    auto timed = s->view(0, 3, 100, 1, Axis::Time).value();
    EXPECT_EQ(view_to_json(timed).dump(), view_json_text(timed));
    EXPECT_EQ(s->view(2, 1, 100, 1, Axis::Time).error().code, "error.wave.viewport");
}

TEST(Timeline, PointSamplesMergeTheTraces) {
    WaveView v;
    v.traces.push_back({0, {{1, 1.0}, {4, 1.0}, {9, 1.0}}});
    v.traces.push_back({1, {{0, 1.0}, {4, std::nullopt}, {5, 1.0}}});
    v.traces.push_back({2, {}});
    v.traces.push_back({3, {{2, 1.0}, {9, 1.0}}});
    EXPECT_EQ(point_samples(v), (std::vector<std::uint64_t>{0, 1, 2, 4, 5, 9}));
}

// Statistics over displayed values; one channel, so the figures are easy to check.
TEST(WindowStats, FiguresWithGapsAndBounds) {
    WaveChannel ch;
    ch.base = 10;  // samples 10..17
    ch.samples = SampleRing(8);
    for (double v : {1.0, kNaN, 3.0, -2.0, kNaN, 4.0, 1e39, 0.0}) ch.push(v);
    ch.base = 10;
    ch.end = 18;
    struct Case {
        const char* name;
        std::uint64_t first, last;
        std::uint64_t count, gaps;
        std::optional<double> min, max, mean, rms;
    };
    const Case cases[] = {
        // 1e39 is stored as infinity: a gap like NaN.
        {"whole ring", 0, 100, 5, 3, -2, 4, 6.0 / 5, std::sqrt(30.0 / 5)},
        {"one value", 12, 12, 1, 0, 3, 3, 3, 3},
        {"between gaps", 11, 14, 2, 2, -2, 3, 0.5, std::sqrt(13.0 / 2)},
        {"gap only", 11, 11, 0, 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"before the channel", 0, 9, 0, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"after the channel", 18, 30, 0, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"reversed", 14, 12, 0, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    const WaveChannel channels[] = {ch};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelStats s = window_stats(channels, c.first, c.last).at(0);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.gaps, c.gaps);
        EXPECT_EQ(s.min, c.min);
        EXPECT_EQ(s.max, c.max);
        ASSERT_EQ(s.mean.has_value(), c.mean.has_value());
        if (c.mean) {
            EXPECT_DOUBLE_EQ(*s.mean, *c.mean);
        }
        ASSERT_EQ(s.rms.has_value(), c.rms.has_value());
        if (c.rms) {
            EXPECT_DOUBLE_EQ(*s.rms, *c.rms);
        }
        if (c.min) {
            EXPECT_EQ(s.peak_to_peak(), *c.max - *c.min);
        }
    }
}

TEST(WindowStats, GainOffsetWrappedRingAndLongWindows) {
    // A ring of 16 that wrapped: samples 20..35 hold 20..35, scaled by 2, + 1.
    WaveChannel ch;
    ch.samples = SampleRing(16);
    for (int v = 0; v < 36; ++v) ch.push(v);
    ch.gain = 2;
    ch.offset = 1;
    ASSERT_EQ(ch.base, 20);
    const WaveChannel channels[] = {ch};
    for (std::uint64_t first : {20, 21, 23, 30}) {
        for (std::uint64_t last : {first, first + 3, std::uint64_t{35}}) {
            if (last < first) continue;
            SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last));
            ChannelStats s = window_stats(channels, first, last).at(0);
            double sum = 0, squares = 0;
            for (std::uint64_t i = first; i <= last; ++i) {
                const double y = 2.0 * static_cast<double>(i) + 1;
                sum += y;
                squares += y * y;
            }
            const double n = static_cast<double>(last - first + 1);
            EXPECT_EQ(s.count, last - first + 1);
            EXPECT_EQ(s.min, 2.0 * static_cast<double>(first) + 1);
            EXPECT_EQ(s.max, 2.0 * static_cast<double>(last) + 1);
            EXPECT_DOUBLE_EQ(*s.mean, sum / n);
            EXPECT_DOUBLE_EQ(*s.rms, std::sqrt(squares / n));
        }
    }
}

TEST(WindowStats, StoreAnswersOnBothAxes) {
    // CH2 starts at sample 1; its sample 2 is a gap.
    auto s = store_fed({{0, "a:1\n"}, {10, "a:2,5\n"}, {20, "a:3\n"}, {30, "a:4,7\n"}});
    Json all = s->stats(0, 3, Axis::Samples).value();
    EXPECT_EQ(all["first"], 0);
    EXPECT_EQ(all["last"], 3);
    EXPECT_EQ(all["channels"][0], Json::parse(R"({"channel":0,"count":4,"gaps":0,"min":1.0,"max":4.0,"mean":2.5,)"
                                              R"("rms":)" +
                                              Json(std::sqrt(7.5)).dump() + R"(,"peakToPeak":3.0})"));
    EXPECT_EQ(all["channels"][1], Json::parse(R"({"channel":1,"count":2,"gaps":1,"min":5.0,"max":7.0,"mean":6.0,)"
                                              R"("rms":)" +
                                              Json(std::sqrt(37.0)).dump() + R"(,"peakToPeak":2.0})"));
    // Fractional windows take the whole samples inside them.
    EXPECT_EQ(s->stats(0.5, 2.5, Axis::Samples).value()["first"], 1);
    EXPECT_EQ(s->stats(0.5, 2.5, Axis::Samples).value()["last"], 2);
    // 5 to 25 ms holds the samples that arrived at 10 and 20 ms.
    Json timed = s->stats(0.005, 0.025, Axis::Time).value();
    EXPECT_EQ(timed["first"], 1);
    EXPECT_EQ(timed["last"], 2);
    EXPECT_EQ(timed["channels"][0]["mean"], 2.5);
    // A window with no sample: every channel listed, figures null.
    Json none = s->stats(0.011, 0.019, Axis::Time).value();
    EXPECT_EQ(none["first"], nullptr);
    EXPECT_EQ(none["channels"][1], Json::parse(R"({"channel":1,"count":0,"gaps":0,"min":null,"max":null,)"
                                               R"("mean":null,"rms":null,"peakToPeak":null})"));
    EXPECT_EQ(s->stats(-5, -1, Axis::Samples).value()["first"], nullptr);
    for (auto [a, b] : {std::pair{2.0, 1.0}, {kNaN, 1.0}, {0.0, INFINITY}}) {
        EXPECT_EQ(s->stats(a, b, Axis::Samples).error(), CommandError("error.wave.viewport", ""));
    }
}

TEST(StreamHealth, FrameRateOverTheLastSecond) {
    FrameRate rate;
    const std::uint64_t t0 = 3600'000 * kMs;  // on a slot boundary
    for (int i = 0; i < 100; ++i)
        rate.record(t0 + static_cast<std::uint64_t>(i) * 10 * kMs, 1);  // 100 frames/s for 1 s
    EXPECT_NEAR(rate.per_second(t0 + 1000 * kMs), 100, 5);
    EXPECT_NEAR(rate.per_second(t0 + 1500 * kMs), 50, 5);  // half of the second left in the window
    EXPECT_EQ(rate.per_second(t0 + 3000 * kMs), 0);        // the stream stopped
    rate.record(t0 + 3000 * kMs, 40);
    EXPECT_GT(rate.per_second(t0 + 3000 * kMs + kMs), 0);
}

TEST(StreamHealth, DroppedFramesByProtocol) {
    struct Case {
        const char* name;
        const char* protocol;
        std::vector<std::uint8_t> bytes;
        std::uint64_t frames, dropped;
    };
    using fixtures::bytes;
    std::vector<std::uint8_t> jf = fixtures::justfloat({1, 2});
    fixtures::append(jf, fixtures::justfloat({3, 4}));
    fixtures::append(jf, fixtures::justfloat({NAN, 4}));      // not finite
    fixtures::append(jf, {1, 2, 3, 0x00, 0x00, 0x80, 0x7F});  // 3 bytes: no whole float
    fixtures::append(jf, fixtures::justfloat({5, 6}));
    const Case cases[] = {
        {"firewater", "firewater", bytes("a:1,2\na:1,x\nplain log line\n$3\n"), 2, 1},
        {"json", "json", bytes(R"({"v":[1]}{"v":["a"]}{"status":"ok"}{"ch":{"t":2}})"), 2, 2},
        {"justfloat", "justfloat", jf, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveStore s;
        ASSERT_TRUE(s.set_protocol(c.protocol).ok());
        s.ingest(c.bytes, 5000 * kMs);
        Json h = s.health(5000 * kMs + 1);
        EXPECT_EQ(h["frames"], c.frames);
        EXPECT_EQ(h["droppedFrames"], c.dropped);
        s.clear();
        EXPECT_EQ(s.health()["droppedFrames"], 0);
    }
}

TEST(StreamHealth, PausedFramesStillCountAsArriving) {
    WaveStore s;
    ASSERT_TRUE(s.set_protocol("firewater").ok());
    s.set_paused(true);
    auto b = fixtures::bytes("a:1\na:2\n");
    s.ingest(b, 5000 * kMs);
    EXPECT_EQ(s.health(5000 * kMs + 1)["frames"], 2);
    EXPECT_EQ(s.sample_count(), 0u);
    EXPECT_EQ(s.summary()["time"]["last"], nullptr);
}

TEST(CsvTime, TimeColumnAfterTheIndex) {
    auto s = store_fed({{0, "a:1\n"}, {1500, "a:2,5\n"}, {1500, "a:3\n"}});
    TimeColumn times;
    WaveSnapshot snap = s->snapshot(times);
    EXPECT_EQ(build_csv(snap, times),
              "\xEF\xBB\xBF"
              "index,time,CH1,CH2\r\n0,0.000000,1,\r\n1,1.500000,2,5\r\n2,1.500000,3,");
    // Rows without a known time keep an empty cell.
    times.base = 1;
    times.seconds = {0.25};
    EXPECT_EQ(build_csv(snap, times),
              "\xEF\xBB\xBF"
              "index,time,CH1,CH2\r\n0,,1,\r\n1,0.250000,2,5\r\n2,,3,");
    EXPECT_EQ(build_csv(WaveSnapshot{}, TimeColumn{}),
              "\xEF\xBB\xBF"
              "index,time,");
}

}  // namespace
