// Turns one JSON object received from a device into a waveform frame:
// {"v": [...]}, {"values": [...]}, {"ch": [...]} or {"ch": {"name": value, ...}}.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/wave/frame.h"

namespace tidewire::wave {

// `latin1` is the object's bytes, each byte one ISO-8859-1 character. Nothing
// comes back when it is not valid JSON, not a known shape, or any value is NaN.
std::optional<WaveFrame> frame_from_json_text(std::string_view latin1);

// The same reader kept between objects, so that its buffers are reused.
class JsonFrameReader {
public:
    JsonFrameReader();
    ~JsonFrameReader();
    JsonFrameReader(JsonFrameReader&&) noexcept;
    JsonFrameReader& operator=(JsonFrameReader&&) noexcept;

    // Reads one object; true when it gives a frame, which values() and keys()
    // then describe until the next read.
    bool read(std::string_view latin1);

    bool keyed() const;
    std::span<const double> values() const;
    std::span<const std::string> keys() const;  // empty unless keyed()

private:
    class Reader;
    std::unique_ptr<Reader> reader_;
};

}  // namespace tidewire::wave
