/*
 * Stores each frame, in arrival order, as a WaveFrame that owns its values, whether it came as a
 * span of numbers, with keys, or as raw JustFloat bytes.
 */
#include "core/wave/frame_sink.h"

#include <bit>
#include <cstring>

namespace tidewire::wave {

void FrameCollector::frame(std::span<const double> values) {
    // Copied because the caller's span ends with the call.
    out_.push_back(WaveFrame{std::vector<double>(values.begin(), values.end()), std::nullopt});
}

void FrameCollector::keyed_frame(std::span<const std::string> keys, std::span<const double> values) {
    out_.push_back(WaveFrame{std::vector<double>(values.begin(), values.end()),
                             std::vector<std::string>(keys.begin(), keys.end())});
}

void FrameCollector::justfloat_frames(const std::uint8_t* data, std::size_t count, std::size_t channels) {
    for (std::size_t f = 0; f < count; ++f) {
        // Each frame takes 4 * (channels + 1) bytes, 16 for three channels; the tail is stepped
        // over unchecked.
        const std::uint8_t* p = data + f * 4 * (channels + 1);
        WaveFrame frame;
        frame.values.resize(channels);
        for (std::size_t k = 0; k < channels; ++k) {
            const std::uint8_t* b = p + 4 * k;
            // Built byte by byte, so neither host byte order nor alignment matters: 00 00 80 3F
            // gives 0x3F800000, which is 1.0.
            const std::uint32_t bits = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                       (static_cast<std::uint32_t>(b[2]) << 16) |
                                       (static_cast<std::uint32_t>(b[3]) << 24);
            frame.values[k] = std::bit_cast<float>(bits);
        }
        out_.push_back(std::move(frame));
    }
}

}  // namespace tidewire::wave
