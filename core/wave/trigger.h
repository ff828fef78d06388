// Edge trigger: the newest sample at which a channel's displayed value
// crosses a level, searched backwards from the newest sample, so a chart that
// follows the data can hold a periodic signal still by aligning the window on
// it. Also the sample-to-seconds anchors the chart labels its time axis with.
//
// Threads: none of its own; callers hold the store's lock (WaveStore::read).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/wave/channel.h"
#include "core/wave/timeline.h"
#include "core/wave/view.h"

namespace tidewire::wave {

enum class Edge { Rising, Falling };

// "rising" or "falling".
std::optional<Edge> edge_from_text(std::string_view text);

struct TriggerSpec {
    std::size_t channel = 0;
    double level = 0;  // in displayed values (raw * gain + offset)
    Edge edge = Edge::Rising;
    // Samples that must follow the trigger point (the part of the window
    // after it), so the aligned window never runs past the newest sample.
    std::uint64_t post = 0;
    // Most samples searched back from the newest possible trigger point.
    std::uint64_t within = 65536;
};

// The newest sample x of the channel, with x + post not past the newest
// sample any channel holds, where the value crosses the level: rising, the
// sample before is below the level and x is at or above it; falling, the
// other way round. A gap (a value that is not finite) on either side is no
// crossing. None when the channel does not exist or no crossing lies within
// the searched samples.
std::optional<std::uint64_t> find_trigger(std::span<const WaveChannel> channels, const TriggerSpec& spec);

// Up to `count` (2 or more) [sample, seconds] pairs spread evenly over
// first..last, both included, for the samples whose arrival time is held;
// increasing in both. Empty when last < first or no time is held.
std::vector<SampleTime> time_anchors(const Timeline& timeline, std::uint64_t first, std::uint64_t last,
                                     std::size_t count);

}  // namespace tidewire::wave
