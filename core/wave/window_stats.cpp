#include "core/wave/window_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tidewire::wave {

namespace {

using F64x4 = double __attribute__((vector_size(32)));
using I64x4 = std::int64_t __attribute__((vector_size(32)));

// Running figures of one channel's window, four lanes at a time.
struct Accumulator {
    F64x4 sum{}, squares{};
    F64x4 lo = F64x4{} + std::numeric_limits<double>::infinity();
    F64x4 hi = F64x4{} - std::numeric_limits<double>::infinity();
    I64x4 valid{};  // counts down: each valid lane adds -1

    void add(F64x4 y) {
        const I64x4 ok = (y - y) == F64x4{};  // finite: -1, else 0
        const F64x4 z = ok ? y : F64x4{};
        sum += z;
        squares += z * z;
        lo = ok && y < lo ? y : lo;
        hi = ok && y > hi ? y : hi;
        valid += ok;
    }
};

void scan(const float* raw, std::size_t n, double gain, double offset, Accumulator& acc) {
    const F64x4 g = F64x4{} + gain, o = F64x4{} + offset;
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const F64x4 y = {raw[k], raw[k + 1], raw[k + 2], raw[k + 3]};
        acc.add(y * g + o);
    }
    if (k < n) {
        // The tail, padded with NaN (a lane that counts for nothing).
        const double nan = std::numeric_limits<double>::quiet_NaN();
        F64x4 y = {nan, nan, nan, nan};
        for (std::size_t i = 0; k + i < n; ++i) y[i] = static_cast<double>(raw[k + i]) * gain + offset;
        acc.add(y);
    }
}

Json finite_or_null(const std::optional<double>& v) {
    return v && std::isfinite(*v) ? Json(*v) : Json(nullptr);
}

}  // namespace

std::vector<ChannelStats> window_stats(std::span<const WaveChannel> channels, std::uint64_t first,
                                       std::uint64_t last) {
    std::vector<ChannelStats> out;
    out.reserve(channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const WaveChannel& ch = channels[c];
        ChannelStats stats;
        stats.channel = c;
        const auto base = static_cast<std::uint64_t>(ch.base);
        const std::uint64_t held = ch.samples.size();
        const std::uint64_t from = std::max(first, base);
        const std::uint64_t to = last < UINT64_MAX ? std::min(last + 1, base + held) : base + held;  // exclusive
        if (last >= first && to > from) {
            Accumulator acc;
            const std::span<const float> older = ch.samples.first_piece();
            const std::span<const float> newer = ch.samples.second_piece();
            std::size_t pos = static_cast<std::size_t>(from - base);
            std::size_t n = static_cast<std::size_t>(to - from);
            if (pos < older.size()) {
                const std::size_t m = std::min(n, older.size() - pos);
                scan(older.data() + pos, m, ch.gain, ch.offset, acc);
                n -= m;
                pos = older.size();
            }
            if (n > 0) scan(newer.data() + (pos - older.size()), n, ch.gain, ch.offset, acc);
            double sum = 0, squares = 0, lo = acc.lo[0], hi = acc.hi[0];
            std::int64_t valid = 0;
            for (int lane = 0; lane < 4; ++lane) {
                sum += acc.sum[lane];
                squares += acc.squares[lane];
                lo = std::min(lo, acc.lo[lane]);
                hi = std::max(hi, acc.hi[lane]);
                valid -= acc.valid[lane];
            }
            stats.count = static_cast<std::uint64_t>(valid);
            stats.gaps = (to - from) - stats.count;
            if (stats.count > 0) {
                const double count = static_cast<double>(stats.count);
                stats.min = lo;
                stats.max = hi;
                stats.mean = sum / count;
                stats.rms = std::sqrt(squares / count);
            }
        }
        out.push_back(stats);
    }
    return out;
}

Json channel_stats_json(const ChannelStats& s) {
    Json out = Json::object();
    out["channel"] = s.channel;
    out["count"] = s.count;
    out["gaps"] = s.gaps;
    out["min"] = finite_or_null(s.min);
    out["max"] = finite_or_null(s.max);
    out["mean"] = finite_or_null(s.mean);
    out["rms"] = finite_or_null(s.rms);
    out["peakToPeak"] = finite_or_null(s.peak_to_peak());
    return out;
}

}  // namespace tidewire::wave
