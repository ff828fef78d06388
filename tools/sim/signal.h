// Sample values the simulator streams: one value per channel for each sample
// index, from a shape (sine, square, saw, noise, counter) per channel.
// Values depend only on the sample index, so a stream is reproducible.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewire::sim {

enum class Shape { Sine, Square, Saw, Noise, Counter };

std::optional<Shape> parse_shape(std::string_view name);
std::string_view shape_name(Shape shape);

// Counters (the counter shape and sequence numbers) wrap here: below 2^24
// every integer is exact as a 32-bit float, so JustFloat carries them unchanged.
inline constexpr std::uint64_t kCounterWrap = 1u << 24;

struct SignalSettings {
    std::vector<Shape> shapes{Shape::Sine};  // cycled over the channels
    unsigned channels = 1;
    double frequency = 1.0;    // cycles per second of signal time
    double amplitude = 1.0;
    double sample_rate = 1000;  // samples per second of signal time (> 0)
};

class SignalBank {
public:
    explicit SignalBank(SignalSettings settings);

    unsigned channels() const { return settings_.channels; }
    Shape shape_of(unsigned channel) const;

    // Writes one value per channel for sample `index` into `out` (resized).
    void sample(std::uint64_t index, std::vector<double>& out) const;

    // When every value repeats after a whole number of samples (only sine,
    // square and saw, and sample rate / frequency a whole number up to 65536),
    // that number; otherwise 0. Phases are computed from the index modulo the
    // period, so a row of a periodic bank depends on nothing else.
    std::uint64_t period() const { return period_; }

private:
    SignalSettings settings_;
    std::uint64_t period_ = 0;
};

}  // namespace tidewire::sim
