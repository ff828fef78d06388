// One parsed sample row: a value per channel for one sample instant.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tidewire::wave {

struct WaveFrame {
    // One value per channel, in channel order (or in key order when keyed).
    // Never NaN; infinities can occur.
    std::vector<double> values;
    // Present only for keyed JSON frames: keys[i] names the channel of values[i].
    std::optional<std::vector<std::string>> keys;

    bool operator==(const WaveFrame&) const = default;
};

}  // namespace tidewire::wave
