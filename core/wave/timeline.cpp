/*
 * Maps sample indices to arrival times and back, and measures the rate at which frames come in.
 * Pushed timestamps are forced into non-decreasing order, and the lookups rest on that: they turn
 * seconds into a clock reading and binary-search the ring for it. Ring positions count from the
 * oldest held time, so base() is added to get a sample index.
 */
#include "core/wave/timeline.h"

#include <chrono>
#include <cmath>

namespace tidewire::wave {

std::uint64_t monotonic_ns() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

void Timeline::push(std::uint64_t ns, std::size_t count) {
    if (count == 0) return;
    // end_ grows with every push and is zeroed by clear(), so dropping old times from the ring
    // never moves the origin.
    if (end_ == 0) origin_ = ns;
    if (!times_.empty() && ns < times_.newest()) ns = times_.newest();
    if (ns < origin_) ns = origin_;
    std::size_t left = count;
    while (left > 0) {
        const std::size_t m = std::min(left, times_.room());
        std::size_t dropped = 0;
        std::uint64_t* at = times_.claim(m, dropped);
        std::fill_n(at, m, ns);
        left -= m;
    }
    end_ += count;
}

void Timeline::clear() {
    times_ = TimeRing(times_.limit());
    end_ = 0;
    origin_ = 0;
}

std::optional<double> Timeline::seconds(std::uint64_t sample) const {
    if (sample < base() || sample >= end_) return std::nullopt;
    return static_cast<double>(times_[static_cast<std::size_t>(sample - base())] - origin_) * 1e-9;
}

std::uint64_t Timeline::clock_at(double seconds) const {
    if (!(seconds > 0)) return origin_;  // also NaN
    // Rounds up so that a sample just before the requested moment does not count as at or after
    // it: 1.5 ns becomes 2.
    const double ns = std::ceil(seconds * 1e9);
    const double room = static_cast<double>(UINT64_MAX - origin_);
    if (ns >= room) return UINT64_MAX;
    return origin_ + static_cast<std::uint64_t>(ns);
}

std::size_t Timeline::lower_position(std::uint64_t ns) const {
    std::size_t lo = 0, hi = times_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (times_[mid] < ns)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::uint64_t Timeline::first_at_or_after(double seconds) const { return base() + lower_position(clock_at(seconds)); }

std::optional<std::uint64_t> Timeline::last_at_or_before(double seconds) const {
    // Negative and NaN requests must stop here, because clock_at would turn them into the origin
    // and match sample 0.
    if (empty() || !(seconds >= 0)) return std::nullopt;
    // Past every held time (ns = t + 1 finds the first later one).
    const std::uint64_t t = clock_at(seconds);
    const std::size_t after = t == UINT64_MAX ? times_.size() : lower_position(t + 1);
    if (after == 0) return std::nullopt;
    return base() + after - 1;
}

std::optional<std::uint64_t> Timeline::nearest(double seconds) const {
    if (empty()) return std::nullopt;
    const std::uint64_t t = clock_at(seconds);
    const std::size_t p = lower_position(t);
    if (p == times_.size()) return end_ - 1;
    if (p == 0) return base();
    // The latest sample before t against the first at or after it.
    const std::size_t before = lower_position(times_[p - 1]);
    const std::uint64_t gap_before = t - times_[p - 1];
    const std::uint64_t gap_after = times_[p] - t;
    // before is the first of a run of equal times: for 10, 10, 30 and t = 20 both gaps are 10 and
    // position 0 wins.
    return base() + (gap_before <= gap_after ? before : p);
}

void FrameRate::record(std::uint64_t ns, std::uint64_t frames) {
    if (frames == 0) return;
    const std::uint64_t index = ns / kSlotNs + 1;
    Slot& slot = slots_[index % kSlots];
    // Slots are reused every 20 indices, so one still holding an older index restarts from zero
    // instead of adding to stale counts.
    if (slot.index != index) slot = {index, 0};
    slot.frames += frames;
}

double FrameRate::per_second(std::uint64_t now_ns) const {
    const std::uint64_t now_index = now_ns / kSlotNs + 1;
    // At 1.02 s now_index is 21 and oldest is 2, so the span starts at 0.05 s and the frames are
    // divided by 0.97 s.
    const std::uint64_t oldest = now_index >= kSlots ? now_index - kSlots + 1 : 1;
    std::uint64_t frames = 0;
    for (const Slot& slot : slots_) {
        if (slot.index >= oldest && slot.index <= now_index) frames += slot.frames;
    }
    // From the start of the oldest slot to now.
    const double span = static_cast<double>(now_ns - (oldest - 1) * kSlotNs) * 1e-9;
    return span > 0 ? static_cast<double>(frames) / span : 0;
}

}  // namespace tidewire::wave
