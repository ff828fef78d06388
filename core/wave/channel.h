// One waveform channel: its display settings, its sample ring and running
// statistics over every value it was ever given.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/wave/sample_ring.h"

namespace tidewire::wave {

// Colour of channel `index` when it is created.
const char* default_channel_color(std::size_t index);

// "CH" followed by index + 1.
std::string default_channel_name(std::size_t index);

// Rounds to the nearest 32-bit float; values beyond its range become infinities.
inline float to_float32(double v) {
    if (std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max())) return static_cast<float>(v);
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    // Beyond the largest float: halfway to 2^128 and above rounds to infinity (ties to even).
    constexpr double kHalfwayToOverflow = 0x1.ffffffp+127;
    const float magnitude =
        std::fabs(v) < kHalfwayToOverflow ? std::numeric_limits<float>::max() : std::numeric_limits<float>::infinity();
    return v < 0 ? -magnitude : magnitude;
}

struct WaveChannel {
    std::string name;
    std::string color;
    std::optional<std::string> protocol_key;  // set for keyed channels, never changed
    double gain = 1;
    double offset = 0;
    double base = 0;  // sample index of the oldest sample held
    double end = 0;   // sample index after the newest sample held
    bool visible = true;
    SampleRing samples;
    std::uint64_t count = 0;  // non-NaN values ever pushed
    double sum = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();

    // Appends one value (NaN marks a gap) and updates the statistics.
    void push(double v) {
        if (samples.push(to_float32(v))) base += 1;
        end += 1;
        if (!std::isnan(v)) {
            ++count;
            sum += v;
            if (v < min) min = v;
            if (v > max) max = v;
        }
    }

    // Displayed value of a raw sample.
    double display(float raw) const { return static_cast<double>(raw) * gain + offset; }
};

}  // namespace tidewire::wave
