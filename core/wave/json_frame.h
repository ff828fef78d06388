// Turns one JSON object received from a device into a waveform frame:
// {"v": [...]}, {"values": [...]}, {"ch": [...]} or {"ch": {"name": value, ...}}.
#pragma once

#include <optional>
#include <string_view>

#include "core/wave/frame.h"

namespace tidewire::wave {

// `latin1` is the object's bytes, each byte one ISO-8859-1 character. Nothing
// comes back when it is not valid JSON, not a known shape, or any value is NaN.
std::optional<WaveFrame> frame_from_json_text(std::string_view latin1);

}  // namespace tidewire::wave
