// One waveform channel: its display settings, its sample ring and running
// statistics over every value it was ever given.
#pragma once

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
float to_float32(double v);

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
    void push(double v);

    // Displayed value of a raw sample.
    double display(float raw) const { return static_cast<double>(raw) * gain + offset; }
};

}  // namespace tidewire::wave
