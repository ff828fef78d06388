/*
 * Computes count, gaps, extremes, mean and RMS of the displayed values of each channel over an
 * inclusive range of sample indices, and turns one such result into JSON. The range is clipped to
 * the samples a channel holds, then the ring's older and newer pieces run through the same
 * accumulator, so the wrap point leaves no trace in the figures. Scaled samples that are not
 * finite count as gaps and touch no other figure. The vector lanes stay separate until both pieces
 * are scanned and are folded together once per channel.
 */
#include "core/wave/window_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tidewire::wave {

namespace {

using F32x2 = float __attribute__((vector_size(8)));
using F64x2 = double __attribute__((vector_size(16)));
using I64x2 = std::int64_t __attribute__((vector_size(16)));

// Picks a or b per lane by bits alone, so infinities and NaN pass through unchanged; each mask
// lane must be all ones or all zeros.
F64x2 select(I64x2 mask, F64x2 a, F64x2 b) {
    return reinterpret_cast<F64x2>((reinterpret_cast<I64x2>(a) & mask) | (reinterpret_cast<I64x2>(b) & ~mask));
}

// Running figures of one channel's window in two lanes; the scan keeps two
// of these so that four samples are in flight.
struct Lanes {
    F64x2 sum{}, squares{};
    F64x2 lo = F64x2{} + std::numeric_limits<double>::infinity();
    F64x2 hi = F64x2{} - std::numeric_limits<double>::infinity();
    I64x2 valid{};  // counts down: each valid lane adds -1

    // y - y is 0 for a finite value and NaN for an infinity or NaN, which compares unequal to 0. A
    // bad lane adds 0 to the sums, since one NaN would spoil them for good, and offers the
    // extremes an infinity that cannot win.
    void add(F64x2 y) {
        const I64x2 ok = (y - y) == F64x2{};  // finite: all ones, else 0
        const F64x2 z = select(ok, y, F64x2{});
        sum += z;
        squares += z * z;
        const F64x2 for_lo = select(ok, y, F64x2{} + std::numeric_limits<double>::infinity());
        const F64x2 for_hi = select(ok, y, F64x2{} - std::numeric_limits<double>::infinity());
        lo = for_lo < lo ? for_lo : lo;
        hi = for_hi > hi ? for_hi : hi;
        valid += ok;
    }
};

struct Accumulator {
    Lanes a, b;
};

// Adds to acc without clearing it, so a second piece continues the first. The copies through
// memcpy allow raw to start at any float, as a window can begin anywhere in the ring.
void scan(const float* raw, std::size_t n, double gain, double offset, Accumulator& acc) {
    const F64x2 g = F64x2{} + gain, o = F64x2{} + offset;
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        F32x2 p, q;
        std::memcpy(&p, raw + k, sizeof p);
        std::memcpy(&q, raw + k + 2, sizeof q);
        acc.a.add(__builtin_convertvector(p, F64x2) * g + o);
        acc.b.add(__builtin_convertvector(q, F64x2) * g + o);
    }
    // The tail, padded with NaN (a lane that counts for nothing).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With n = 7 the loop above stops at k = 4; this one adds samples 4 and 5, then 6 beside a
    // NaN.
    for (; k < n; k += 2) {
        F64x2 y = {static_cast<double>(raw[k]) * gain + offset, nan};
        if (k + 1 < n) y[1] = static_cast<double>(raw[k + 1]) * gain + offset;
        acc.a.add(y);
    }
}

}  // namespace

std::vector<ChannelStats> window_stats(std::span<const WaveChannel> channels, std::uint64_t first, std::uint64_t last) {
    std::vector<ChannelStats> out;
    out.reserve(channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const WaveChannel& ch = channels[c];
        ChannelStats stats;
        stats.channel = c;
        const auto base = static_cast<std::uint64_t>(ch.base);
        const std::uint64_t held = ch.samples.size();
        const std::uint64_t from = std::max(first, base);
        // The test keeps last + 1 from wrapping to 0. With base 100, 50 samples held and a request
        // for 90 to 120, from is 100 and to is 121: 21 samples.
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
                // Makes the offset into the newer piece 0 when the window runs on past the older
                // one.
                pos = older.size();
            }
            if (n > 0) scan(newer.data() + (pos - older.size()), n, ch.gain, ch.offset, acc);
            double sum = 0, squares = 0;
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            std::int64_t valid = 0;
            for (const Lanes* l : {&acc.a, &acc.b}) {
                for (int lane = 0; lane < 2; ++lane) {
                    sum += l->sum[lane];
                    squares += l->squares[lane];
                    lo = std::min(lo, l->lo[lane]);
                    hi = std::max(hi, l->hi[lane]);
                    valid -= l->valid[lane];
                }
            }
            stats.count = static_cast<std::uint64_t>(valid);
            // Counts held samples only; indices the clipping removed are neither valid nor gaps.
            stats.gaps = (to - from) - stats.count;
            if (stats.count > 0) {
                const double count = static_cast<double>(stats.count);
                stats.min = lo;
                stats.max = hi;
                stats.mean = sum / count;
                stats.rms = std::sqrt(squares / count);
            }
        }
        // Added even when nothing was scanned, so entry c belongs to channel c.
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
