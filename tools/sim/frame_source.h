// The simulator's stream: sample rows from the signal bank, encoded as frames
// and numbered from 0. The frame number is both the sample index and the
// sequence number, so the stream has no gaps of its own making.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sim/encoder.h"
#include "tools/sim/options.h"
#include "tools/sim/signal.h"

namespace tidewire::sim {

class FrameSource {
public:
    explicit FrameSource(const SimOptions& options);

    bool streams() const { return encoder_.format() != Format::None; }
    std::uint64_t produced() const { return next_; }

    // Appends up to `frames` frames to `out`, stopping early once `out` holds
    // `max_bytes` or more (at least one frame is always appended). Returns how many.
    std::uint64_t append(std::uint64_t frames, std::size_t max_bytes, std::string& out);

private:
    SignalBank bank_;
    FrameEncoder encoder_;
    std::uint64_t next_ = 0;
    std::vector<double> row_;
    // Periodic banks: the encoded body of each sample of one period, built on
    // first use, so fast streams cost little more than a copy per frame.
    std::string bodies_;
    std::vector<std::size_t> body_ends_;
};

// The json-ch keys: shape name and channel number, e.g. "sine1", "square2".
std::vector<std::string> channel_keys(const SignalBank& bank);

}  // namespace tidewire::sim
