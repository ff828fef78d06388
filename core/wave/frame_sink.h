// Where the parser hands the frames it cuts. The store applies them straight
// to its channels; collect_frames gathers them as WaveFrame values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/wave/frame.h"

namespace tidewire::wave {

class FrameSink {
public:
    virtual ~FrameSink() = default;

    // One frame without keys. The span is valid only during the call.
    virtual void frame(std::span<const double> values) = 0;

    // One keyed frame: keys[i] names the channel of values[i].
    virtual void keyed_frame(std::span<const std::string> keys, std::span<const double> values) = 0;

    // `count` JustFloat frames back to back at `data`, each `channels`
    // little-endian 32-bit floats (all finite) followed by the 4-byte tail.
    virtual void justfloat_frames(const std::uint8_t* data, std::size_t count, std::size_t channels) = 0;
};

// Appends every frame it is given to a list of WaveFrame values.
class FrameCollector final : public FrameSink {
public:
    explicit FrameCollector(std::vector<WaveFrame>& out) : out_(out) {}

    void frame(std::span<const double> values) override;
    void keyed_frame(std::span<const std::string> keys, std::span<const double> values) override;
    void justfloat_frames(const std::uint8_t* data, std::size_t count, std::size_t channels) override;

private:
    std::vector<WaveFrame>& out_;
};

}  // namespace tidewire::wave
