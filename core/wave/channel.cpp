#include "core/wave/channel.h"

#include <cfloat>
#include <cmath>

namespace tidewire::wave {

const char* default_channel_color(std::size_t index) {
    static constexpr const char* kColors[8] = {"#2784cc", "#dc5959", "#31975c", "#b08024",
                                               "#a66bc2", "#23978f", "#c87536", "#c75995"};
    return kColors[index % 8];
}

std::string default_channel_name(std::size_t index) { return "CH" + std::to_string(index + 1); }

float to_float32(double v) {
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(v) <= FLT_MAX) return static_cast<float>(v);
    // Beyond FLT_MAX: halfway to 2^128 and above rounds to infinity (ties to even).
    constexpr double kHalfwayToOverflow = 0x1.ffffffp+127;
    float magnitude = std::fabs(v) < kHalfwayToOverflow ? FLT_MAX : std::numeric_limits<float>::infinity();
    return v < 0 ? -magnitude : magnitude;
}

void WaveChannel::push(double v) {
    if (samples.push(to_float32(v))) base += 1;
    end += 1;
    if (!std::isnan(v)) {
        ++count;
        sum += v;
        if (v < min) min = v;
        if (v > max) max = v;
    }
}

}  // namespace tidewire::wave
