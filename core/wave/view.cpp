#include "core/wave/view.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tidewire::wave {

namespace {

struct Extremes {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
};

// Scans `count` contiguous raw samples whose first is sample `j0` of the range.
void scan_piece(const float* raw, std::size_t count, std::size_t j0, double gain, double offset, BucketScan& s) {
    for (std::size_t k = 0; k < count; ++k) {
        const double y = static_cast<double>(raw[k]) * gain + offset;
        if (!std::isfinite(y)) {
            if (!s.gap) s.first_gap = j0 + k;
            s.gap = true;
            s.last_gap = j0 + k;
            continue;
        }
        if (y < s.min_y) {
            s.min_y = y;
            s.min_j = j0 + k;
        }
        if (y >= s.max_y) {
            s.max_y = y;
            s.max_j = j0 + k;
        }
    }
}

using F32x4 = float __attribute__((vector_size(16)));
using I32x4 = std::int32_t __attribute__((vector_size(16)));

bool any_lane(I32x4 v) {
    std::uint64_t half[2];
    std::memcpy(half, &v, sizeof half);
    return (half[0] | half[1]) != 0;
}

// Position of the first / last sample equal to `v`, which must be there.
std::size_t first_equal(const float* raw, std::size_t count, float v) {
    const F32x4 target = F32x4{} + v;
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        F32x4 y;
        std::memcpy(&y, raw + k, sizeof y);
        if (any_lane(y == target)) break;
    }
    while (raw[k] != v) ++k;
    return k;
}

std::size_t last_equal(const float* raw, std::size_t count, float v) {
    const F32x4 target = F32x4{} + v;
    std::size_t end = count;
    for (; end >= 4; end -= 4) {
        F32x4 y;
        std::memcpy(&y, raw + end - 4, sizeof y);
        if (any_lane(y == target)) break;
    }
    std::size_t k = std::min(end, count) - 1;
    while (raw[k] != v) --k;
    return k;
}

// scan_piece for gain 1 and offset 0 (of either sign), where y is the raw
// float widened, so the comparisons can run on the floats four at a time. A first pass finds the
// smallest and largest values (and whether every sample is finite); a second
// finds the earliest position of that minimum and the latest of that maximum.
// A piece with a gap goes through scan_piece.
void scan_piece_unscaled(const float* raw, std::size_t count, std::size_t j0, double offset, BucketScan& s) {
    const std::size_t blocks = count / 4;
    if (blocks == 0) {
        scan_piece(raw, count, j0, 1, offset, s);
        return;
    }
    F32x4 lo, hi;
    std::memcpy(&lo, raw, sizeof lo);
    hi = lo;
    I32x4 bad = {};
    for (std::size_t b = 0; b < blocks; ++b) {
        F32x4 y;
        std::memcpy(&y, raw + 4 * b, sizeof y);
        bad |= (y - y) != F32x4{};
        lo = y < lo ? y : lo;
        hi = y > hi ? y : hi;
    }
    float min_v = lo[0], max_v = hi[0];
    for (int lane = 1; lane < 4; ++lane) {
        min_v = lo[lane] < min_v ? lo[lane] : min_v;
        max_v = hi[lane] > max_v ? hi[lane] : max_v;
    }
    for (std::size_t k = 4 * blocks; k < count; ++k) {
        const float y = raw[k];
        if (y - y != 0) bad = I32x4{} - 1;
        min_v = y < min_v ? y : min_v;
        max_v = y > max_v ? y : max_v;
    }
    if (any_lane(bad)) {
        scan_piece(raw, count, j0, 1, offset, s);
        return;
    }
    const std::size_t min_k = first_equal(raw, count, min_v);
    const std::size_t max_k = last_equal(raw, count, max_v);
    // The displayed values, computed as everywhere else (the offset, 0 or -0,
    // decides the sign of a zero).
    const double min_y = static_cast<double>(raw[min_k]) * 1.0 + offset;
    const double max_y = static_cast<double>(raw[max_k]) * 1.0 + offset;
    if (min_y < s.min_y) {
        s.min_y = min_y;
        s.min_j = j0 + min_k;
    }
    if (max_y >= s.max_y) {
        s.max_y = max_y;
        s.max_j = j0 + max_k;
    }
}

// Scans a piece with the channel's scaling.
void scan_channel_piece(const WaveChannel& ch, const float* raw, std::size_t count, std::size_t j0, BucketScan& s) {
    if (ch.gain == 1 && ch.offset == 0) scan_piece_unscaled(raw, count, j0, ch.offset, s);
    else scan_piece(raw, count, j0, ch.gain, ch.offset, s);
}

// Scans the `len` samples of one bucket starting at ring position `pos`;
// positions in the result count from the bucket's first sample.
BucketScan scan_bucket(const WaveChannel& ch, std::size_t pos, std::size_t len) {
    const SampleRing& ring = ch.samples;
    const std::span<const float> older = ring.first_piece();
    const std::span<const float> newer = ring.second_piece();
    BucketScan s;
    // The bucket's samples lie in the ring's older piece, its newer piece, or both.
    if (pos < older.size()) {
        const std::size_t in_older = std::min(len, older.size() - pos);
        scan_channel_piece(ch, older.data() + pos, in_older, 0, s);
        if (in_older < len) scan_channel_piece(ch, newer.data(), len - in_older, in_older, s);
    } else {
        scan_channel_piece(ch, newer.data() + (pos - older.size()), len, 0, s);
    }
    return s;
}

// Appends the points of one scanned bucket: the `len` samples from ring
// position `pos` (sample index `x`).
void emit_bucket(const WaveChannel& ch, std::size_t pos, std::uint64_t x, std::size_t len, const BucketScan& s,
                 std::vector<ViewPoint>& out, Extremes& range) {
    const SampleRing& ring = ch.samples;
    if (s.min_y < range.min) range.min = s.min_y;
    if (s.max_y > range.max) range.max = s.max_y;
    if (len < 5) {
        for (std::size_t j = 0; j < len; ++j) {
            const double y = ch.display(ring[pos + j]);
            out.push_back({x + j, std::isfinite(y) ? std::optional(y) : std::nullopt});
        }
        return;
    }
    // First, minimum, maximum and last; with gaps also the edges of the
    // outermost gaps, so that the line breaks exactly where they start
    // and end. Inside one pixel column that is all a picture can show,
    // and it keeps the answer at most 8 points per bucket.
    std::array<std::size_t, 8> picks;
    std::size_t count = 0;
    picks[count++] = 0;
    picks[count++] = len - 1;
    if (s.min_y <= s.max_y) {
        picks[count++] = s.min_j;
        picks[count++] = s.max_j;
    }
    if (s.gap) {
        picks[count++] = s.first_gap;
        picks[count++] = s.last_gap;
        if (s.first_gap > 0) picks[count++] = s.first_gap - 1;
        if (s.last_gap + 1 < len) picks[count++] = s.last_gap + 1;
    }
    std::sort(picks.begin(), picks.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && picks[i] == picks[i - 1]) continue;
        const double y = ch.display(ring[pos + picks[i]]);
        out.push_back({x + picks[i], std::isfinite(y) ? std::optional(y) : std::nullopt});
    }
}

// Reduces `n` samples of `ch` starting at ring position `first` (sample index
// `x0`) into `out`, `step` samples per bucket.
void reduce(const WaveChannel& ch, std::size_t first, std::uint64_t x0, std::size_t n, std::size_t step,
            std::vector<ViewPoint>& out, Extremes& range) {
    for (std::size_t b = 0; b < n; b += step) {
        const std::size_t len = std::min(step, n - b);
        emit_bucket(ch, first + b, x0 + b, len, scan_bucket(ch, first + b, len), out, range);
    }
}

// The same with buckets aligned to multiples of `step` (counted from sample 0)
// over the samples [from, to), reusing the complete buckets `memo` holds.
void reduce_aligned(const WaveChannel& ch, std::uint64_t from, std::uint64_t to, std::size_t step, ChannelBuckets& memo,
                    std::vector<ViewPoint>& out, Extremes& range) {
    const auto base = static_cast<std::uint64_t>(ch.base);
    // Buckets under 5 samples give every sample: nothing worth keeping.
    const bool keep = step >= 5;
    if (!keep || memo.step != step || !memo.same_scaling(ch.gain, ch.offset)) memo.reset(step, ch.gain, ch.offset);
    // Buckets whose samples are no longer held, or that lie before this window, go.
    while (!memo.scans.empty() && memo.first * step < std::max(base, from)) {
        memo.scans.pop_front();
        ++memo.first;
    }
    for (std::uint64_t b = from; b < to;) {
        const std::uint64_t k = b / step;
        const std::uint64_t bucket_end = std::min<std::uint64_t>((k + 1) * step, to);
        const auto len = static_cast<std::size_t>(bucket_end - b);
        const auto pos = static_cast<std::size_t>(b - base);
        // A whole bucket inside the window is kept; one the window cuts is not.
        const bool whole = keep && b == k * step && bucket_end == (k + 1) * step;
        if (whole && memo.holds(k)) {
            emit_bucket(ch, pos, b, len, memo.scans[static_cast<std::size_t>(k - memo.first)], out, range);
        } else {
            const BucketScan s = scan_bucket(ch, pos, len);
            if (whole) memo.remember(k, s);
            emit_bucket(ch, pos, b, len, s, out, range);
        }
        b = bucket_end;
    }
}

// The samples of one channel that a window shows: [from, to), `n` of them,
// reduced `step` to a bucket.
struct ChannelWindow {
    const WaveChannel& ch;
    std::size_t index;
    double from, to;
    std::size_t n, step;
};

// One trace per visible channel over the samples of [start, end], one more
// before and two after so that lines reach the plot edges; `reduce_window`
// fills a trace's points from its ChannelWindow and widens the value range.
template <typename ReduceWindow>
WaveView window_view(std::span<const WaveChannel> channels, double start, double end, std::uint32_t width,
                     ReduceWindow&& reduce_window) {
    WaveView view;
    const double lo = std::floor(start) - 1;
    const double hi = std::ceil(end) + 2;
    Extremes range;
    const std::size_t shown = static_cast<std::size_t>(
        std::count_if(channels.begin(), channels.end(), [](const WaveChannel& ch) { return ch.visible; }));
    const std::uint32_t columns = view_columns(width, shown);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const WaveChannel& ch = channels[c];
        if (!ch.visible) continue;
        Trace trace{c, {}};
        const double from = std::max(lo, ch.base);
        const double to = std::min(hi, ch.end);
        if (to > from) {
            const auto n = static_cast<std::size_t>(to - from);
            reduce_window(ChannelWindow{ch, c, from, to, n, std::max<std::size_t>(1, n / columns)}, trace.points,
                          range);
        }
        view.traces.push_back(std::move(trace));
    }
    if (std::isfinite(range.min)) view.min = range.min;
    if (std::isfinite(range.max)) view.max = range.max;
    return view;
}

}  // namespace

std::uint32_t view_columns(std::uint32_t width, std::size_t traces) {
    const std::size_t share = kViewBucketBudget / std::max<std::size_t>(traces, 1);
    const std::size_t columns = std::min<std::size_t>({width, kViewColumnLimit, share});
    return static_cast<std::uint32_t>(std::max<std::size_t>(columns, 1));
}

bool valid_view_window(double start, double end, std::uint32_t width) {
    return std::isfinite(start) && std::isfinite(end) && start <= end && width >= 1 && width <= kMaxViewWidth;
}

WaveView compute_view(std::span<const WaveChannel> channels, double start, double end, std::uint32_t width) {
    return window_view(channels, start, end, width,
                       [](const ChannelWindow& w, std::vector<ViewPoint>& points, Extremes& range) {
                           points.reserve(std::min<std::size_t>(w.n, 4 * (w.n / w.step + 1)));
                           reduce(w.ch, static_cast<std::size_t>(w.from - w.ch.base),
                                  static_cast<std::uint64_t>(w.from), w.n, w.step, points, range);
                       });
}

WaveView compute_aligned_view(std::span<const WaveChannel> channels, double start, double end, std::uint32_t width,
                              std::uint32_t generation, ViewMemo& memo) {
    if (memo.generation != generation || memo.channels.size() > channels.size()) memo = ViewMemo{generation, {}};
    memo.channels.resize(channels.size());
    return window_view(channels, start, end, width,
                       [&memo](const ChannelWindow& w, std::vector<ViewPoint>& points, Extremes& range) {
                           points.reserve(std::min<std::size_t>(w.n, 4 * (w.n / w.step + 2)));
                           reduce_aligned(w.ch, static_cast<std::uint64_t>(w.from), static_cast<std::uint64_t>(w.to),
                                          w.step, memo.channels[w.index], points, range);
                       });
}

Json view_to_json(const WaveView& view) {
    Json traces = Json::array();
    for (const Trace& t : view.traces) {
        Json points = Json::array();
        points.get_ref<Json::array_t&>().reserve(t.points.size());
        for (const ViewPoint& p : t.points) {
            points.push_back(Json::array({Json(p.x), p.y ? Json(*p.y) : Json(nullptr)}));
        }
        Json trace = Json::object();
        trace["channel"] = t.channel;
        trace["points"] = std::move(points);
        traces.push_back(std::move(trace));
    }
    Json out = Json::object();
    out["generation"] = view.generation;
    out["revision"] = view.revision;
    out["request"] = view.request;
    out["traces"] = std::move(traces);
    out["min"] = view.min ? Json(*view.min) : Json(nullptr);
    out["max"] = view.max ? Json(*view.max) : Json(nullptr);
    if (view.times) {
        Json times = Json::array();
        for (const SampleTime& t : *view.times) times.push_back(Json::array({Json(t.x), Json(t.seconds)}));
        out["times"] = std::move(times);
    }
    if (view.summary) out["summary"] = *view.summary;
    return out;
}

std::vector<std::uint64_t> point_samples(const WaveView& view) {
    // Each trace is in increasing x: merge them pairwise, then drop repeats.
    std::vector<std::uint64_t> xs;
    std::vector<std::size_t> bounds{0};
    for (const Trace& t : view.traces) {
        for (const ViewPoint& p : t.points) xs.push_back(p.x);
        bounds.push_back(xs.size());
    }
    while (bounds.size() > 2) {
        std::vector<std::size_t> merged{0};
        for (std::size_t i = 0; i + 2 < bounds.size(); i += 2) {
            std::inplace_merge(xs.begin() + static_cast<std::ptrdiff_t>(bounds[i]),
                               xs.begin() + static_cast<std::ptrdiff_t>(bounds[i + 1]),
                               xs.begin() + static_cast<std::ptrdiff_t>(bounds[i + 2]));
            merged.push_back(bounds[i + 2]);
        }
        if (bounds.size() % 2 == 0) merged.push_back(bounds.back());
        bounds = std::move(merged);
    }
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    return xs;
}

namespace {

// Writes the answer into a buffer sized for its longest possible text, so
// that no append checks capacity. Number texts are exactly those of the JSON
// library's dump().
class TextWriter {
public:
    explicit TextWriter(char* at) : at_(at) {}
    char* end() const { return at_; }

    template <std::size_t N>
    void literal(const char (&text)[N]) {
        std::memcpy(at_, text, N - 1);
        at_ += N - 1;
    }
    void put(char c) { *at_++ = c; }
    void number(std::uint64_t v) { at_ = std::to_chars(at_, at_ + kMaxUnsigned, v).ptr; }
    void number(double v) {
        if (!std::isfinite(v)) literal("null");
        else at_ = nlohmann::detail::to_chars(at_, at_ + kMaxDouble, v);
    }
    void number(const std::optional<double>& v) {
        if (v) number(*v);
        else literal("null");
    }

    static constexpr std::size_t kMaxUnsigned = 20;
    // Room the library's formatter is given (its own buffer size); the texts
    // it writes are at most 24 characters ("-1.2345678901234567e-308").
    static constexpr std::size_t kMaxDouble = 64;
    static constexpr std::size_t kLongestDouble = 25;

private:
    char* at_;
};

}  // namespace

std::string view_json_text(const WaveView& view) {
    using W = TextWriter;
    // Fixed text of the record and of each trace, and the longest point; the
    // record's share also leaves the formatter its full room at the end.
    constexpr std::size_t kRecord = 64 + 3 * W::kMaxUnsigned + 2 * W::kMaxDouble;
    constexpr std::size_t kTrace = 32 + W::kMaxUnsigned;
    constexpr std::size_t kPoint = 4 + W::kMaxUnsigned + W::kLongestDouble;
    std::size_t bound = kRecord;
    for (const Trace& t : view.traces) bound += kTrace + kPoint * t.points.size();
    if (view.times) bound += 16 + (4 + W::kMaxUnsigned + W::kLongestDouble) * view.times->size();
    std::string out(bound, '\0');
    W w(out.data());
    w.literal("{\"generation\":");
    w.number(std::uint64_t{view.generation});
    w.literal(",\"revision\":");
    w.number(std::uint64_t{view.revision});
    w.literal(",\"request\":");
    w.number(std::uint64_t{view.request});
    w.literal(",\"traces\":[");
    for (std::size_t i = 0; i < view.traces.size(); ++i) {
        const Trace& t = view.traces[i];
        if (i > 0) w.put(',');
        w.literal("{\"channel\":");
        w.number(std::uint64_t{t.channel});
        w.literal(",\"points\":[");
        for (std::size_t k = 0; k < t.points.size(); ++k) {
            const ViewPoint& p = t.points[k];
            if (k > 0) w.put(',');
            w.put('[');
            w.number(std::uint64_t{p.x});
            w.put(',');
            w.number(p.y);
            w.put(']');
        }
        w.literal("]}");
    }
    w.literal("],\"min\":");
    w.number(view.min);
    w.literal(",\"max\":");
    w.number(view.max);
    if (view.times) {
        w.literal(",\"times\":[");
        for (std::size_t k = 0; k < view.times->size(); ++k) {
            const SampleTime& t = (*view.times)[k];
            if (k > 0) w.put(',');
            w.put('[');
            w.number(std::uint64_t{t.x});
            w.put(',');
            w.number(t.seconds);
            w.put(']');
        }
        w.put(']');
    }
    out.resize(static_cast<std::size_t>(w.end() - out.data()));
    if (view.summary) {
        out += ",\"summary\":";
        out += view.summary->dump();
    }
    out += '}';
    return out;
}

Json cursor_values(std::span<const WaveChannel> channels, double sample) {
    const double s = std::round(sample);
    Json out = Json::array();
    for (const WaveChannel& ch : channels) {
        if (s < ch.base || s - ch.base >= static_cast<double>(ch.samples.size())) {
            out.push_back(nullptr);
            continue;
        }
        out.push_back(finite_or_null(ch.display(ch.samples[static_cast<std::size_t>(s - ch.base)])));
    }
    return out;
}

}  // namespace tidewire::wave
