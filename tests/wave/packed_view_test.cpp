/*
 * Checks that the packed text of a wave view carries the same points as the view it was made from.
 * A store is fed FireWater lines, view cuts a window out of it, and the helpers here turn the
 * base64 fields of the packed text back into points for comparison. Further tests pin the exact
 * text for traces without points, and the options for a window relative to the newest sample and
 * for an attached summary. Channels come from the fed data, so their settings are applied after
 * feeding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/wave/packed_view.h"
#include "core/wave/store.h"
#include "core/wave/view.h"
#include "tests/wave/wave_test_util.h"

using namespace tidewire;
using namespace tidewire::wave;

namespace {

std::vector<std::uint8_t> from_base64(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0) break;  // padding
        // Each character adds six bits, and a byte leaves as soon as eight are waiting. For "TWE="
        // the first two characters give 12 bits, so 0x4D goes out and 4 stay; the third makes 10,
        // so 0x61 goes out and the last 2 are dropped at the padding. Older bits may remain on
        // top, as the cast to a byte cuts them off.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    return out;
}

template <typename T>
T little_endian_at(const std::vector<std::uint8_t>& bytes, std::size_t i) {
    std::uint64_t bits = 0;
    // The lowest byte is stored first, so the loop runs from the highest down: for a 4-byte type
    // and i = 1 it takes bytes 7, 6, 5, 4.
    for (int b = sizeof(T) - 1; b >= 0; --b) bits = (bits << 8) | bytes[sizeof(T) * i + static_cast<std::size_t>(b)];
    T v;
    std::memcpy(&v, &bits, sizeof(T));
    return v;
}

// The points of a packed trace, decoded as the interface does.
std::vector<ViewPoint> unpack(const Json& trace) {
    const auto n = trace["n"].get<std::size_t>();
    // A null "x" means the points are consecutive samples, so point i lies at x0 + i. Otherwise
    // "x" holds one 32-bit offset from x0 per point.
    const bool dense = trace["x"].is_null();
    const auto x = dense ? std::vector<std::uint8_t>{} : from_base64(trace["x"].get<std::string>());
    const bool narrow = trace.contains("y32");
    // Exactly one of the two value fields may be present, since the choice of width below depends
    // on it.
    EXPECT_NE(narrow, trace.contains("y"));
    const auto y = from_base64(trace[narrow ? "y32" : "y"].get<std::string>());
    if (!dense) {
        EXPECT_EQ(x.size(), 4 * n);
    }
    EXPECT_EQ(y.size(), (narrow ? 4 : 8) * n);
    const auto x0 = trace["x0"].get<std::uint64_t>();
    std::vector<ViewPoint> out;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t off = dense ? i : little_endian_at<std::uint32_t>(x, i);
        const double v = narrow ? little_endian_at<float>(y, i) : little_endian_at<double>(y, i);
        // A gap travels as NaN. It has to become an empty value again, because NaN compares
        // unequal to itself and the points would never match.
        out.push_back({x0 + off, std::isnan(v) ? std::nullopt : std::optional(v)});
    }
    return out;
}

void feed(WaveStore& s, std::string_view text) {
    EXPECT_TRUE(s.set_protocol("firewater").ok());
    auto bytes = fixtures::bytes(text);
    s.ingest(bytes);
}

TEST(PackedView, CarriesTheSamePointsAsTheJsonForm) {
    // Channel 0: values with a gap; channel 1 hidden; channel 2 scaled. Enough
    // samples for buckets (step > 1) and pieces of every base64 tail length.
    std::string text;
    for (int i = 0; i < 3001; ++i) {
        text += "a:" + (i == 1234 ? std::string("nan") : std::to_string(std::sin(i * 0.01) * 100.25)) + "," +
                std::to_string(i) + "," + std::to_string(i % 7) + "\n";
    }
    WaveStore s;
    feed(s, text);
    ASSERT_TRUE(s.set_channel(1, {"", "#112233", false, 1, 0}).ok());
    ASSERT_TRUE(s.set_channel(2, {"", "#445566", true, 0.1, -1}).ok());
    // The window spans about 3000 samples, so widths 7 and 100 force reduction into buckets while
    // 5000 leaves room for each sample.
    for (std::uint32_t width : {7u, 100u, 5000u}) {
        auto r = s.view(3, 2999, width, 9);
        ASSERT_TRUE(r.ok());
        const Json expected = view_to_json(r.value());
        const Json packed = Json::parse(view_packed_text(r.value()));
        EXPECT_EQ(packed["generation"], expected["generation"]);
        EXPECT_EQ(packed["revision"], expected["revision"]);
        EXPECT_EQ(packed["request"], 9);
        EXPECT_EQ(packed["min"], expected["min"]);
        EXPECT_EQ(packed["max"], expected["max"]);
        // Channel 1 is hidden and gets no trace, so the second trace belongs to channel 2.
        ASSERT_EQ(packed["traces"].size(), 2u);
        for (std::size_t t = 0; t < 2; ++t) {
            EXPECT_EQ(packed["traces"][t]["channel"], r.value().traces[t].channel);
            const Json& trace = packed["traces"][t];
            EXPECT_EQ(unpack(trace), r.value().traces[t].points) << "width " << width << " trace " << t;
            // Consecutive samples need no offsets: the widest request shows every sample.
            EXPECT_EQ(trace["x"].is_null(), width == 5000) << "width " << width << " trace " << t;
        }
        // Unscaled samples travel as 32-bit floats; a gain of 0.1 needs 64 bits.
        EXPECT_TRUE(packed["traces"][0].contains("y32"));
        EXPECT_TRUE(packed["traces"][1].contains("y"));
        EXPECT_FALSE(packed.contains("summary"));
    }
}

TEST(PackedView, EmptyTracesAndNoData) {
    WaveStore s;
    feed(s, "a:1,2\n");
    auto r = s.view(50, 60, 10, 1);  // beyond the data: traces without points
    ASSERT_TRUE(r.ok());
    // Comparing the whole text also fixes the order of the members and the absence of spaces. With
    // no points there is no range, hence the null "min" and "max".
    EXPECT_EQ(view_packed_text(r.value()),
              R"({"generation":1,"revision":1,"request":1,"traces":[{"channel":0,"x0":0,"n":0,"x":null,"y32":""},)"
              R"({"channel":1,"x0":0,"n":0,"x":null,"y32":""}],"min":null,"max":null})");
}

TEST(ViewOptions, LatestCountsFromTheNewestSampleAndSummaryComesAlong) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "a:" + std::to_string(i) + "\n";
    text += "b:1000,2000\n";  // a second channel created at sample 100
    WaveStore s;
    feed(s, text);
    auto r = s.view(-9, 0, 800, 4, {.latest = true, .summary = true});
    ASSERT_TRUE(r.ok());
    const WaveView& v = r.value();
    // Newest sample 100; window 91..100 widened to 90..102, clipped to the data.
    ASSERT_EQ(v.traces.size(), 2u);
    ASSERT_FALSE(v.traces[0].points.empty());
    EXPECT_EQ(v.traces[0].points.front().x, 90u);
    EXPECT_EQ(v.traces[0].points.back(), (ViewPoint{100, 1000.0}));
    // Channel 1 first appears at sample 100 and has nothing before it, so the same window holds a
    // single point.
    ASSERT_EQ(v.traces[1].points.size(), 1u);
    EXPECT_EQ(v.traces[1].points[0], (ViewPoint{100, 2000.0}));
    ASSERT_TRUE(v.summary.has_value());
    EXPECT_EQ(*v.summary, s.summary());
    // Equal revisions show that the summary and the traces describe the same state of the store.
    EXPECT_EQ((*v.summary)["revision"], v.revision);

    // Both text forms end with the summary; without the option there is none.
    const std::string json = view_json_text(v);
    // The order is checked in the raw text, as a parsed object need not keep it.
    EXPECT_GT(json.find("\"summary\":"), json.find("\"max\":"));
    EXPECT_EQ(Json::parse(json)["summary"], s.summary());
    EXPECT_EQ(Json::parse(view_packed_text(v))["summary"], s.summary());
    EXPECT_FALSE(s.view(0, 5, 10, 1).value().summary.has_value());

    // Absolute windows keep their meaning.
    auto plain = s.view(-9, 0, 800, 5);
    ASSERT_TRUE(plain.ok());
    // The part of the window below 0 is clipped, and sample 1, just past its end at 0, is still
    // included.
    EXPECT_EQ(plain.value().traces[0].points.front().x, 0u);
    EXPECT_EQ(plain.value().traces[0].points.back().x, 1u);
}

}  // namespace
