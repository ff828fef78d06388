// Arrival times of the stored frames: one monotonic-clock timestamp per
// sample index, in a ring beside the channels' sample rings (same limit, same
// eviction, storage growing with the frames held), and the lookups between
// sample indices and seconds since the first frame stored after a clear.
//
// Also the stream's frame rate over the last second (FrameRate).
//
// Threads: none of its own; it lives inside the WaveStore, behind its lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/wave/sample_ring.h"

namespace tidewire::wave {

// Monotonic clock now, in nanoseconds.
std::uint64_t monotonic_ns();

class Timeline {
public:
    explicit Timeline(std::size_t limit = kRingLimit) : times_(limit) {}

    // `count` frames (sample indices end() .. end() + count - 1) arrived at
    // `ns`. Times never go backwards: an earlier `ns` is taken as the newest
    // time held, so that the lookups can search.
    void push(std::uint64_t ns, std::size_t count = 1);

    // Lowers or raises the limit with the channels'; answers how many of the
    // oldest times were dropped.
    std::size_t set_limit(std::size_t limit) { return times_.set_limit(limit); }
    std::size_t limit() const { return times_.limit(); }

    // Forgets every time and the origin; the next frame is sample 0.
    void clear();

    // Sample indices whose times are held: base() .. end() - 1.
    std::uint64_t base() const { return end_ - times_.size(); }
    std::uint64_t end() const { return end_; }
    bool empty() const { return times_.empty(); }

    // Seconds from sample 0's arrival to sample `sample`'s; none when that
    // time is not held.
    std::optional<double> seconds(std::uint64_t sample) const;
    std::optional<double> first_seconds() const { return empty() ? std::nullopt : seconds(base()); }
    std::optional<double> last_seconds() const { return empty() ? std::nullopt : seconds(end_ - 1); }

    // The first held sample that arrived at or after `seconds`; end() when none did.
    std::uint64_t first_at_or_after(double seconds) const;
    // The last held sample that arrived at or before `seconds`; none when
    // every held sample arrived later (or nothing is held).
    std::optional<std::uint64_t> last_at_or_before(double seconds) const;
    // The held sample whose arrival is nearest to `seconds` (the earlier one
    // on a tie); none when nothing is held.
    std::optional<std::uint64_t> nearest(double seconds) const;

    std::size_t storage_bytes() const { return times_.storage_bytes(); }

private:
    // `seconds` as a clock reading (origin-relative, clamped to the clock's range).
    std::uint64_t clock_at(double seconds) const;
    // Position (from the oldest) of the first held time >= `ns`; size() when none.
    std::size_t lower_position(std::uint64_t ns) const;

    TimeRing times_;
    std::uint64_t end_ = 0;
    std::uint64_t origin_ = 0;  // arrival of sample 0
};

// Frames per second over the last second, counted in 50 ms slots.
class FrameRate {
public:
    void record(std::uint64_t ns, std::uint64_t frames);
    // Frames per second over the slots of the last second up to `now_ns`
    // (the current slot counted for the part of it that has passed).
    double per_second(std::uint64_t now_ns) const;
    void clear() { slots_ = {}; }

private:
    static constexpr std::uint64_t kSlotNs = 50'000'000;
    static constexpr std::size_t kSlots = 20;
    struct Slot {
        std::uint64_t index = 0;  // ns / kSlotNs of the slot, + 1 (0 = never used)
        std::uint64_t frames = 0;
    };
    std::array<Slot, kSlots> slots_{};
};

}  // namespace tidewire::wave
