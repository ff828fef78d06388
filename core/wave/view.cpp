#include "core/wave/view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tidewire::wave {

namespace {

Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

struct Extremes {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
};

// Running extremes of one bucket: earliest smallest and latest largest.
struct BucketScan {
    double min_y = std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();
    std::size_t min_j = 0;
    std::size_t max_j = 0;
    bool gap = false;
};

// Scans `count` contiguous raw samples whose first is sample `j0` of the range.
void scan_piece(const float* raw, std::size_t count, std::size_t j0, double gain, double offset, BucketScan& s) {
    for (std::size_t k = 0; k < count; ++k) {
        const double y = static_cast<double>(raw[k]) * gain + offset;
        if (!std::isfinite(y)) {
            s.gap = true;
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

// Reduces `n` samples of `ch` starting at ring position `first` (sample index
// `x0`) into `out`, `step` samples per bucket.
void reduce(const WaveChannel& ch, std::size_t first, std::uint64_t x0, std::size_t n, std::size_t step,
            std::vector<ViewPoint>& out, Extremes& range) {
    const SampleRing& ring = ch.samples;
    const std::span<const float> older = ring.first_piece();
    const std::span<const float> newer = ring.second_piece();
    for (std::size_t b = 0; b < n; b += step) {
        const std::size_t len = std::min(step, n - b);
        BucketScan s;
        // The bucket's samples lie in the ring's older piece, its newer piece, or both.
        const std::size_t pos = first + b;
        if (pos < older.size()) {
            const std::size_t in_older = std::min(len, older.size() - pos);
            scan_piece(older.data() + pos, in_older, b, ch.gain, ch.offset, s);
            if (in_older < len) scan_piece(newer.data(), len - in_older, b + in_older, ch.gain, ch.offset, s);
        } else {
            scan_piece(newer.data() + (pos - older.size()), len, b, ch.gain, ch.offset, s);
        }
        if (s.min_y < range.min) range.min = s.min_y;
        if (s.max_y > range.max) range.max = s.max_y;
        if (len < 5 || s.gap) {
            for (std::size_t j = b; j < b + len; ++j) {
                double y = ch.display(ring[first + j]);
                out.push_back({x0 + j, std::isfinite(y) ? std::optional(y) : std::nullopt});
            }
            continue;
        }
        std::array<std::size_t, 4> picks = {b, s.min_j, s.max_j, b + len - 1};
        std::sort(picks.begin(), picks.end());
        for (std::size_t i = 0; i < picks.size(); ++i) {
            if (i > 0 && picks[i] == picks[i - 1]) continue;
            out.push_back({x0 + picks[i], ch.display(ring[first + picks[i]])});
        }
    }
}

}  // namespace

bool valid_view_window(double start, double end, std::uint32_t width) {
    return std::isfinite(start) && std::isfinite(end) && start <= end && width >= 1 && width <= kMaxViewWidth;
}

WaveView compute_view(std::span<const WaveChannel> channels, double start, double end, std::uint32_t width) {
    WaveView view;
    // One sample more before and two after, so that lines reach the plot edges.
    const double lo = std::floor(start) - 1;
    const double hi = std::ceil(end) + 2;
    Extremes range;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const WaveChannel& ch = channels[c];
        if (!ch.visible) continue;
        Trace trace{c, {}};
        const double from = std::max(lo, ch.base);
        const double to = std::min(hi, ch.end);
        if (to > from) {
            const auto n = static_cast<std::size_t>(to - from);
            const auto first = static_cast<std::size_t>(from - ch.base);
            const std::size_t step = std::max<std::size_t>(1, n / std::max<std::uint32_t>(width, 1));
            trace.points.reserve(std::min<std::size_t>(n, 4 * (n / step + 1)));
            reduce(ch, first, static_cast<std::uint64_t>(from), n, step, trace.points, range);
        }
        view.traces.push_back(std::move(trace));
    }
    if (std::isfinite(range.min)) view.min = range.min;
    if (std::isfinite(range.max)) view.max = range.max;
    return view;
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
    return out;
}

std::string view_json_text(const WaveView& view) { return view_to_json(view).dump(); }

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
