// Statistics of one window of samples per channel, over the displayed values
// (raw * gain + offset): count, gaps, min, max, mean, RMS and peak-to-peak.
// A gap (a NaN sample, or a value that is not finite after scaling) is
// counted and left out of every figure, so a window with gaps describes the
// samples around them. Samples a channel does not hold are neither.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/common/json.h"
#include "core/wave/channel.h"

namespace tidewire::wave {

struct ChannelStats {
    std::size_t channel = 0;  // index in the store
    std::uint64_t count = 0;  // finite values in the window
    std::uint64_t gaps = 0;   // held samples in the window that are not
    // Empty when count is 0.
    std::optional<double> min{};
    std::optional<double> max{};
    std::optional<double> mean{};
    std::optional<double> rms{};

    std::optional<double> peak_to_peak() const {
        if (!min || !max) return std::nullopt;
        return *max - *min;
    }
};

// Statistics of every channel over the samples with index `first` to
// `last`, both included (none when last < first).
std::vector<ChannelStats> window_stats(std::span<const WaveChannel> channels, std::uint64_t first, std::uint64_t last);

// {"channel", "count", "gaps", "min", "max", "mean", "rms", "peakToPeak"};
// the figures are null when count is 0 or they are not finite.
Json channel_stats_json(const ChannelStats& stats);

}  // namespace tidewire::wave
