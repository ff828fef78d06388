// Read-only views of the channels for drawing: a window of sample indices
// reduced to a few points per pixel column (keeping every bucket's first,
// minimum, maximum and last sample, and passing gaps through), and the
// displayed value of every channel at one sample.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/common/json.h"
#include "core/wave/channel.h"

namespace tidewire::wave {

inline constexpr std::uint32_t kMaxViewWidth = 32768;

struct ViewPoint {
    std::uint64_t x;          // sample index
    std::optional<double> y;  // displayed value; empty for a gap

    bool operator==(const ViewPoint&) const = default;
};

struct Trace {
    std::size_t channel;  // index in the store, also when earlier channels are hidden
    std::vector<ViewPoint> points;
};

struct WaveView {
    std::uint32_t generation = 0;
    std::uint32_t revision = 0;
    std::uint32_t request = 0;
    std::vector<Trace> traces;
    std::optional<double> min;  // smallest finite displayed value in the window
    std::optional<double> max;
};

// start and end finite, start <= end, width 1..32768.
bool valid_view_window(double start, double end, std::uint32_t width);

// The traces, min and max of the window for every visible channel. The
// window must be valid.
WaveView compute_view(std::span<const WaveChannel> channels, double start, double end, std::uint32_t width);

// {"generation", "revision", "request", "traces": [{"channel", "points": [[x, y]]}], "min", "max"}
Json view_to_json(const WaveView& view);

// The same answer as compact JSON text: byte for byte view_to_json(view).dump().
std::string view_json_text(const WaveView& view);

// Displayed value of every channel at `sample` (rounded half away from zero),
// null where a channel holds no finite value there. `sample` must be finite
// and not negative.
Json cursor_values(std::span<const WaveChannel> channels, double sample);

}  // namespace tidewire::wave
