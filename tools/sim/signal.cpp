/*
 * Computes rows of test signal values and converts shapes to and from their text names through one
 * shared table. The constructor replaces unusable settings and works out the repeat period once.
 * Sampling then only reads that state, so rows can be requested in any order.
 */
#include "tools/sim/signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tidewire::sim {

namespace {

struct ShapeName {
    Shape shape;
    std::string_view name;
};
constexpr ShapeName kShapeNames[] = {
    {Shape::Sine, "sine"}, {Shape::Square, "square"}, {Shape::Saw, "saw"},
    {Shape::Noise, "noise"}, {Shape::Counter, "counter"},
};

// splitmix64: a stateless hash, so noise at a sample index is always the same.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

}  // namespace

// Matching is exact and case-sensitive, so "Sine" gives nullopt.
std::optional<Shape> parse_shape(std::string_view name) {
    for (const auto& s : kShapeNames)
        if (s.name == name) return s.shape;
    return std::nullopt;
}

std::string_view shape_name(Shape shape) {
    for (const auto& s : kShapeNames)
        if (s.shape == shape) return s.name;
    return "?";
}

SignalBank::SignalBank(SignalSettings settings) : settings_(std::move(settings)) {
    // shape_of() takes a remainder by the list size, so the list must not be empty.
    if (settings_.shapes.empty()) settings_.shapes.push_back(Shape::Sine);
    if (settings_.channels == 0) settings_.channels = 1;
    // Written as a negated comparison so that NaN is replaced too, not just zero and negative
    // rates.
    if (!(settings_.sample_rate > 0)) settings_.sample_rate = 1000;

    const bool periodic_shapes = std::all_of(settings_.shapes.begin(), settings_.shapes.end(), [](Shape s) {
        return s == Shape::Sine || s == Shape::Square || s == Shape::Saw;
    });
    if (periodic_shapes) {
        // At zero frequency the phase never moves, so every row is the same.
        if (settings_.frequency == 0) {
            period_ = 1;
        } else {
            // 1000 samples/s at 50 Hz gives period 20; at 3 Hz the quotient is not whole and
            // period_ stays 0.
            const double samples = settings_.sample_rate / settings_.frequency;
            if (samples >= 1 && samples <= 65536 && samples == std::floor(samples))
                period_ = static_cast<std::uint64_t>(samples);
        }
    }
}

Shape SignalBank::shape_of(unsigned channel) const {
    return settings_.shapes[channel % settings_.shapes.size()];
}

void SignalBank::sample(std::uint64_t index, std::vector<double>& out) const {
    const unsigned n = settings_.channels;
    out.resize(n);
    // With period 20, index 45 becomes 5, giving exactly the same doubles as row 5.
    const std::uint64_t phase_index = period_ ? index % period_ : index;
    const double cycles = settings_.frequency * static_cast<double>(phase_index) / settings_.sample_rate;
    const double a = settings_.amplitude;
    for (unsigned ch = 0; ch < n; ++ch) {
        // Channels of the same shape are spread over the cycle so they can be told apart.
        double phase = cycles + static_cast<double>(ch) / n;
        phase -= std::floor(phase);
        switch (shape_of(ch)) {
        case Shape::Sine: out[ch] = a * std::sin(2 * std::numbers::pi * phase); break;
        case Shape::Square: out[ch] = phase < 0.5 ? a : -a; break;
        case Shape::Saw: out[ch] = a * (2 * phase - 1); break;
        case Shape::Noise: {
            // The top 53 bits fill a double's precision exactly, giving u in [0, 1). Multiplying
            // by n gives each channel of a row its own hash input.
            const double u = static_cast<double>(mix(index * n + ch) >> 11) * 0x1.0p-53;
            out[ch] = a * (2 * u - 1);
            break;
        }
        // Uses the raw index and ignores amplitude, so all counter channels in a row agree.
        case Shape::Counter: out[ch] = static_cast<double>(index % kCounterWrap); break;
        }
    }
}

}  // namespace tidewire::sim
