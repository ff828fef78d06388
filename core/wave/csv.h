// The waveform CSV file: a copy of every channel taken under the store's lock,
// then turned into text without it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tidewire::wave {

struct ChannelSnapshot {
    std::string name;
    double gain = 1;
    double offset = 0;
    double base = 0;
    double end = 0;
    std::vector<float> samples;  // oldest first
};

using WaveSnapshot = std::vector<ChannelSnapshot>;

// Arrival of each row: seconds since the first sample, for rows `base` on.
struct TimeColumn {
    std::uint64_t base = 0;
    std::vector<double> seconds;
};

// UTF-8 text: byte order mark, header "index,<names>", then one CR LF
// separated row per sample index with each channel's displayed value.
std::string build_csv(const WaveSnapshot& snapshot);
// The same with a "time" column after the index: seconds with six decimals,
// empty for a row whose time is not known.
std::string build_csv(const WaveSnapshot& snapshot, const TimeColumn& times);

// Text of one displayed value: "Infinity", "-Infinity", "NaN", or the
// shortest plain decimal (as a 32-bit float when it fits one).
std::string csv_value_text(double v);

// A name as a CSV field, quoted when it holds a comma, quote, CR or LF.
std::string csv_field(const std::string& name);

}  // namespace tidewire::wave
