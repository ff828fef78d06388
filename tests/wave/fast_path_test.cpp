// The engine's fast paths against the plain rules they stand in for: JustFloat
// runs stored in one piece, the unscaled view scan, the view's JSON text and
// the one-pass decimal reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "core/wave/number_reader.h"
#include "core/wave/store.h"
#include "core/wave/view.h"
#include "tests/wave/wave_test_util.h"

using namespace tidewire;
using namespace tidewire::wave;

namespace {

constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Turns the vector into a view, so that the chunks below can be cut with subspan without copying.
std::span<const std::uint8_t> as_span(const std::vector<std::uint8_t>& b) { return b; }

// A value from a small set, so that ties, signed zeros and (when allowed) gaps occur.
float pick_value(std::mt19937& rng, bool gaps) {
    static const float kValues[] = {0.0f, -0.0f, 1.5f, -1.5f, 3.25f, 1e-30f, -7.0f, 100.0f, 0.1f};
    // Draws 0 to 8 for the nine table values. With gaps allowed, 9 and 10 are possible too and
    // give NaN and infinity.
    std::uniform_int_distribution<int> d(0, gaps ? 10 : 8);
    const int i = d(rng);
    if (i == 9) return std::numeric_limits<float>::quiet_NaN();
    if (i == 10) return kInfF;
    return kValues[i];
}

// JustFloat traffic in random chunks gives the store exactly what the same
// frames give it one by one through another protocol: the same samples,
// statistics, bounds and counters, across channel-count changes, channels
// that join later and rings that wrap.
TEST(FastPath, JustFloatRunsStoreLikeSingleFrames) {
    // A fixed seed, here and in the other tests, gives the same data on each run, so the round
    // named in a failure can be repeated.
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::uint8_t> stream;
        std::uniform_int_distribution<int> count_pick(1, 10);
        std::size_t channels = 3;
        for (int f = 0; f < 300; ++f) {
            // Every 60th frame picks a new channel count from 1 to 10, so a run of equally long
            // frames ends in the middle of the stream.
            if (f % 60 == 59) channels = static_cast<std::size_t>(count_pick(rng));
            std::vector<std::uint8_t> frame;
            for (std::size_t c = 0; c < channels; ++c) {
                float v = std::uniform_real_distribution<float>(-1000, 1000)(rng);
                if (rng() % 97 == 0) v = kInfF;  // a candidate that is dropped or cut
                fixtures::append_float(frame, v);
            }
            // The frame tail consists of the bytes of positive infinity in little-endian order. An
            // infinity among the values therefore looks like the end of a frame.
            frame.insert(frame.end(), {0x00, 0x00, 0x80, 0x7F});
            if (rng() % 53 == 0) frame.insert(frame.begin(), 0x42);  // a misaligned frame
            fixtures::append(stream, frame);
        }
        // At most 120 samples are kept out of about 300 frames, so the rings wrap and eviction is
        // compared as well.
        const std::size_t ring = 1 + rng() % 120;
        WaveStore fast(ring);
        ASSERT_TRUE(fast.set_protocol("justfloat").ok());
        WaveParser reference_parser(Protocol::JustFloat);
        std::vector<WaveFrame> frames;
        for (std::size_t at = 0; at < stream.size();) {
            // Chunks of 1 to 200 bytes split frames, values and even tails at arbitrary places.
            // The store and the reference parser get the same chunks, so both meet the same
            // splits.
            const std::size_t n = std::min<std::size_t>(1 + rng() % 200, stream.size() - at);
            const auto chunk = as_span(stream).subspan(at, n);
            fast.ingest(chunk);
            reference_parser.feed(chunk, frames);
            at += n;
        }
        // The same frames as JSON text whose numbers read back as the same doubles.
        WaveStore plain(ring);
        ASSERT_TRUE(plain.set_protocol("json").ok());
        std::string json;
        char buf[40];
        for (const WaveFrame& f : frames) {
            json += "{\"v\":[";
            for (std::size_t i = 0; i < f.values.size(); ++i) {
                // 17 significant digits are enough for any finite double to read back unchanged,
                // so the detour through JSON text does not alter a sample.
                std::snprintf(buf, sizeof buf, "%s%.17g", i ? "," : "", f.values[i]);
                json += buf;
            }
            json += "]}";
        }
        plain.ingest(fixtures::bytes(json));
        // Guards against an empty comparison: if the parser found hardly any frames, two nearly
        // empty stores would agree without proving anything.
        ASSERT_GT(frames.size(), 200u);
        EXPECT_EQ(fast.summary()["channels"], plain.summary()["channels"]);
        EXPECT_EQ(fast.summary()["revision"], plain.summary()["revision"]);
        EXPECT_EQ(fast.sample_count(), plain.sample_count());
        const WaveSnapshot a = fast.snapshot(), b = plain.snapshot();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t c = 0; c < a.size(); ++c) {
            EXPECT_EQ(a[c].base, b[c].base);
            EXPECT_EQ(a[c].end, b[c].end);
            ASSERT_EQ(a[c].samples.size(), b[c].samples.size());
            for (std::size_t i = 0; i < a[c].samples.size(); ++i) {
                const float x = a[c].samples[i], y = b[c].samples[i];
                // Any NaN matches any other NaN, while all other samples must agree bit for bit,
                // so 0 and -0 count as different.
                ASSERT_TRUE((std::isnan(x) && std::isnan(y)) || std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y))
                    << "channel " << c << " sample " << i;
            }
        }
        // An EXPECT failure does not end the test by itself. Stopping here keeps one bad round
        // from flooding the output with the rounds after it.
        if (HasFailure()) return;
    }
}

// Pausing has to come before the data. The ten valid frames must then not even create their two
// channels.
TEST(FastPath, PausedStoreIgnoresJustFloatRuns) {
    WaveStore s;
    ASSERT_TRUE(s.set_protocol("justfloat").ok());
    s.set_paused(true);
    std::vector<std::uint8_t> stream;
    for (int i = 0; i < 10; ++i) fixtures::append(stream, fixtures::justfloat({1, 2}));
    s.ingest(stream);
    EXPECT_EQ(s.channel_count(), 0u);
    EXPECT_EQ(s.sample_count(), 0u);
}

// The view rule done the plain way, over every sample in order.
WaveView reference_view(std::span<const WaveChannel> channels, double start, double end, std::uint32_t width) {
    WaveView view;
    // The window is widened by one sample on each side, and hi is exclusive: start 10 and end 20
    // give 9 to 21, which is 13 samples.
    const double lo = std::floor(start) - 1, hi = std::ceil(end) + 2;
    double vmin = INFINITY, vmax = -INFINITY;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const WaveChannel& ch = channels[c];
        if (!ch.visible) continue;
        Trace t{c, {}};
        const double from = std::max(lo, ch.base), to = std::min(hi, ch.end);
        const std::size_t n = to > from ? static_cast<std::size_t>(to - from) : 0;
        // Sample numbers count from the start of the recording, but the ring holds only those from
        // base on. This is the position of the window's first sample within the ring.
        const std::size_t first = static_cast<std::size_t>(std::max(0.0, from - ch.base));
        // The division rounds down, so there can be more buckets than width: 13 samples at width 4
        // give a step of 3 and five buckets, the last with one sample.
        const std::size_t step = std::max<std::size_t>(1, n / width);
        auto y_at = [&](std::size_t j) { return ch.display(ch.samples[first + j]); };
        for (std::size_t b = 0; b < n; b += step) {
            const std::size_t len = std::min(step, n - b);
            bool gap = false;
            std::size_t min_j = b, max_j = b, first_gap = 0, last_gap = 0;
            double min_y = INFINITY, max_y = -INFINITY;
            for (std::size_t j = b; j < b + len; ++j) {
                const double y = y_at(j);
                if (!std::isfinite(y)) {
                    if (!gap) first_gap = j;
                    gap = true;
                    last_gap = j;
                    continue;
                }
                // Of equal values the first becomes the minimum and the last the maximum. Since 0
                // and -0 compare as equal, this also decides which sign is shown.
                if (y < min_y) min_y = y, min_j = j;
                if (y >= max_y) max_y = y, max_j = j;
            }
            // The window's extremes take each bucket's own.
            if (min_y < vmin) vmin = min_y;
            // The strict comparison keeps the earlier bucket's value on a tie, again with its
            // sign.
            if (max_y > vmax) vmax = max_y;
            auto point = [&](std::size_t j) {
                const double y = y_at(j);
                t.points.push_back(
                    {static_cast<std::uint64_t>(from) + j, std::isfinite(y) ? std::optional(y) : std::nullopt});
            };
            // Fewer than five samples are passed on whole, without picking.
            if (len < 5) {
                for (std::size_t j = b; j < b + len; ++j) point(j);
                continue;
            }
            // A larger bucket keeps its first and last sample, its extremes, the ends of its gap
            // and the neighbours of those ends. With ten samples, minimum at 3, maximum at 7 and a
            // gap at 4 and 5, the points are 0, 3, 4, 5, 6, 7 and 9.
            std::vector<std::size_t> picks = {b, b + len - 1};
            // A bucket of nothing but gaps has no finite extremes, and its starting positions for
            // them must not count as picks.
            if (std::isfinite(min_y)) picks.insert(picks.end(), {min_j, max_j});
            if (gap) {
                picks.insert(picks.end(), {first_gap, last_gap});
                if (first_gap > b) picks.push_back(first_gap - 1);
                if (last_gap + 1 < b + len) picks.push_back(last_gap + 1);
            }
            // The picks are gathered by role and may coincide. Sorting puts the points in time
            // order and brings duplicates together, which unique needs in order to remove them.
            std::sort(picks.begin(), picks.end());
            picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
            for (std::size_t j : picks) point(j);
        }
        view.traces.push_back(std::move(t));
    }
    // Stays unset when no visible channel has a finite sample in the window, since the starting
    // infinities are not a result.
    if (std::isfinite(vmin)) view.min = vmin;
    if (std::isfinite(vmax)) view.max = vmax;
    return view;
}

// Compares bit patterns, so that 0 and -0 count as different.
void expect_same_view(const WaveView& got, const WaveView& want) {
    // A failed ASSERT leaves only this function, not the test that called it. The caller therefore
    // checks HasFailure() after each round.
    ASSERT_EQ(got.traces.size(), want.traces.size());
    for (std::size_t t = 0; t < got.traces.size(); ++t) {
        EXPECT_EQ(got.traces[t].channel, want.traces[t].channel);
        ASSERT_EQ(got.traces[t].points, want.traces[t].points) << "trace " << t;
        for (std::size_t i = 0; i < got.traces[t].points.size(); ++i) {
            const auto& a = got.traces[t].points[i].y;
            const auto& b = want.traces[t].points[i].y;
            // The comparison of points above treats 0 and -0 as equal, so the signs are compared
            // separately.
            if (a && b) {
                ASSERT_EQ(std::signbit(*a), std::signbit(*b)) << "trace " << t << " point " << i;
            }
        }
    }
    EXPECT_EQ(got.min.has_value(), want.min.has_value());
    EXPECT_EQ(got.max.has_value(), want.max.has_value());
    if (got.min && want.min) {
        EXPECT_EQ(std::signbit(*got.min), std::signbit(*want.min));
    }
    if (got.max && want.max) {
        EXPECT_EQ(std::signbit(*got.max), std::signbit(*want.max));
    }
    EXPECT_EQ(view_json_text(got), view_json_text(want));
}

TEST(FastPath, ViewScanMatchesThePlainRule) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const bool gaps = round % 3 == 0;
        std::vector<WaveChannel> chans;
        for (int c = 0; c < 3; ++c) {
            // Small rings that have wrapped, so buckets cross the ring's end.
            WaveChannel ch;
            ch.samples = SampleRing(50 + rng() % 200);
            // Between 20 and 519 samples go into a ring of 50 to 249, so some rings wrap and
            // others stay partly empty.
            const std::size_t total = 20 + rng() % 500;
            const bool zeros = c == 0 && round % 4 == 1;  // only 0 and -0: the sign decides
            for (std::size_t i = 0; i < total; ++i) ch.push(zeros ? (rng() % 2 ? 0.0 : -0.0) : pick_value(rng, gaps));
            // One channel with gain and offset and, in some rounds, one with only an offset put
            // scaled channels next to plain ones in the same view.
            if (c == 1 && round % 2 == 0) {
                ch.gain = 2;
                ch.offset = -1;
            }
            if (c == 2 && round % 5 == 0) ch.offset = 0.5;
            if (zeros) ch.offset = -0.0;  // keeps the fast scan; -0 + -0 stays -0
            if (c > 0 && round % 4 == 1) ch.visible = false;  // the zeros alone decide min and max
            chans.push_back(std::move(ch));
        }
        // Windows start at 0 to 299 and reach up to 399 further, so some run past the samples held
        // or miss them altogether. Widths up to 40 give buckets both below and above the
        // five-sample limit.
        const double start = static_cast<double>(rng() % 300);
        const double end = start + static_cast<double>(rng() % 400);
        const std::uint32_t width = 1 + rng() % 40;
        expect_same_view(compute_view(chans, start, end, width), reference_view(chans, start, end, width));
        if (HasFailure()) return;
    }
}

// The text writer gives the same bytes as the JSON document's dump, for
// numbers of every kind the answer can hold.
TEST(FastPath, ViewJsonTextIsTheDocumentsDump) {
    std::mt19937 rng(3);
    // Holds signed zeros, the smallest and largest positive doubles, a widened float and powers of
    // ten of very different size, where the choice between plain and exponent notation matters.
    const double specials[] = {0.0, -0.0, 1.0, -1.5, 0.1, 1e-5, 1e-4, 123456789012345.0, 1e15, 1e16, 1e17,
                               1e21, 1e22, 5e-324, 1.7976931348623157e308, -2.2250738585072014e-308,
                               static_cast<double>(0.1f), 1.0 / 3};
    WaveView view;
    view.generation = 4294967295u;
    view.revision = 0;
    view.request = 17;
    EXPECT_EQ(view_json_text(view), view_to_json(view).dump());  // no traces, min and max null
    for (std::size_t c = 0; c < 4; ++c) {
        // Channel numbers 0, 3, 6 and 9 differ from the positions in the list, so a writer that
        // put out the position would be caught. The third trace stays empty.
        Trace t{c * 3, {}};
        if (c != 2) {
            for (int i = 0; i < 400; ++i) {
                std::optional<double> y;
                switch (rng() % 4) {
                    case 0: y = specials[rng() % std::size(specials)]; break;
                    // Random bit patterns reach all exponents, unlike a uniform distribution over
                    // a range. Those that turn out as NaN or infinity become gaps below, as JSON
                    // has no number for them.
                    case 1: y = std::bit_cast<double>((static_cast<std::uint64_t>(rng()) << 32) | rng()); break;
                    case 2: y = static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(rng()))); break;
                    default: break;  // a gap
                }
                if (y && !std::isfinite(*y)) y.reset();
                // The shift takes the sample number far beyond 32 bits, up to nearly 2 to the
                // power of 52.
                t.points.push_back({(static_cast<std::uint64_t>(rng()) << 20) + static_cast<std::uint64_t>(i), y});
            }
        }
        view.traces.push_back(std::move(t));
    }
    view.min = -0.0;
    view.max = 1e300;
    EXPECT_EQ(view_json_text(view), view_to_json(view).dump());
}

// Plain decimals of up to 20 digits read as the nearest double, like the full reader.
TEST(FastPath, PlainDecimalsReadAsTheNearestDouble) {
    std::mt19937 rng(8);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        if (rng() % 3 == 0) text += rng() % 2 ? "-" : "+";
        // Up to 20 digits, which can exceed the range of a 64-bit integer, so a reader that
        // collects the digits in one has to cope with that too.
        const int digits = 1 + static_cast<int>(rng() % 20);
        // The result runs from -1 to digits. With three digits, 0 gives a form like .123 and 3
        // gives 123. with the point added after the loop.
        const int point = static_cast<int>(rng() % (digits + 2)) - 1;  // -1: no point
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + rng() % 10);
        }
        if (point == digits) text += '.';
        // from_chars does not accept a leading plus, so the sign is taken off for the reference
        // and a minus is put back afterwards. Negating also turns zero into -0, which the
        // comparison of bits below demands from read_number.
        const std::string unsigned_part = text[0] == '-' || text[0] == '+' ? text.substr(1) : text;
        double want = 0;
        auto r = std::from_chars(unsigned_part.data(), unsigned_part.data() + unsigned_part.size(), want);
        ASSERT_EQ(r.ptr, unsigned_part.data() + unsigned_part.size()) << text;
        if (text[0] == '-') want = -want;
        const double got = read_number(text);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << text;
    }
    // Text that is not a number reads as NaN and not as zero or as its valid beginning. A space
    // before and a carriage return after the number are ignored.
    EXPECT_TRUE(std::isnan(read_number("1.2.3")));
    EXPECT_TRUE(std::isnan(read_number("-")));
    EXPECT_TRUE(std::isnan(read_number(".")));
    EXPECT_EQ(read_number(" 2.5\r"), 2.5);
}

}  // namespace

namespace {

// Digits of a decimal text without sign, point, leading or trailing zeros.
std::string significant_digits(std::string_view text) {
    // Makes plain and scientific notation comparable: 0.00120 and 1200 both give 12. A text of
    // zeros alone gives an empty string, which has to be returned early because there is no other
    // digit to trim towards.
    std::string d;
    for (char c : text) {
        if (c >= '0' && c <= '9') d.push_back(c);
    }
    const auto b = d.find_first_not_of('0');
    if (b == std::string::npos) return "";
    d.erase(0, b);
    d.erase(d.find_last_not_of('0') + 1);
    return d;
}

// CSV cells of random 32-bit and 64-bit values: plain notation that reads
// back as the value, with the digits of the shortest scientific text.
TEST(FastPath, CsvCellsAreShortestPlainDecimals) {
    std::mt19937 rng(21);
    for (int i = 0; i < 20000; ++i) {
        // Every fourth value uses a full 64-bit pattern, most of them far outside or below the
        // float range; the rest are exact 32-bit values.
        const bool wide = i % 4 == 0;
        double v = wide ? std::bit_cast<double>((static_cast<std::uint64_t>(rng()) << 32) | rng())
                        : static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
        if (!std::isfinite(v)) continue;
        const std::string text = csv_value_text(v);
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        char sci[64];
        // The size decides, not where the value came from: a 64-bit value within float range is
        // also written as its nearest float, so the reference must be rounded in the same way.
        const bool as_float = std::fabs(v) <= std::numeric_limits<float>::max();
        const char* sci_end = as_float ? std::to_chars(sci, sci + 64, static_cast<float>(v), std::chars_format::scientific).ptr
                                       : std::to_chars(sci, sci + 64, v, std::chars_format::scientific).ptr;
        const std::string_view sci_text(sci, static_cast<std::size_t>(sci_end - sci));
        // The exponent is cut off first, as its digits would otherwise count. For 1.5e+20 this
        // compares 15 with what remains of 150000000000000000000, also 15.
        ASSERT_EQ(significant_digits(text), significant_digits(sci_text.substr(0, sci_text.find('e')))) << text;
        if (as_float) {
            float back = 0;
            std::from_chars(text.data(), text.data() + text.size(), back);
            // Equal digits do not prove that the point is in the right place; reading the text
            // back does.
            ASSERT_EQ(back, static_cast<float>(v)) << text;
        } else {
            double back = 0;
            std::from_chars(text.data(), text.data() + text.size(), back);
            ASSERT_EQ(back, v) << text;
        }
    }
}

}  // namespace
