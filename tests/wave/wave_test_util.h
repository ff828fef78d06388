// Byte builders shared by the waveform tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/wave/parser.h"
#include "core/wave/view.h"

namespace tidewire::wave {

// Readable failure messages for the waveform types.
inline void PrintTo(const WaveFrame& f, std::ostream* os) {
    *os << "[";
    // Keys are optional and may be fewer than the values; a value with no key at its index prints
    // bare. Values 1 and 2 with the single key "a" print as [a=1, 2].
    for (std::size_t i = 0; i < f.values.size(); ++i) {
        if (i) *os << ", ";
        if (f.keys && i < f.keys->size()) *os << (*f.keys)[i] << "=";
        *os << f.values[i];
    }
    *os << "]";
}

inline void PrintTo(const ViewPoint& p, std::ostream* os) {
    *os << "(" << p.x << ", ";
    if (p.y) *os << *p.y;
    else *os << "null";
    *os << ")";
}

}  // namespace tidewire::wave

namespace tidewire::wave::fixtures {

inline std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Appends the four bytes of the float as they lie in memory, so 1.0f adds 00 00 80 3F.
inline void append_float(std::vector<std::uint8_t>& out, float f) {
    std::uint8_t b[4];
    std::memcpy(b, &f, 4);  // little-endian host
    out.insert(out.end(), b, b + 4);
}

// One JustFloat frame: the floats, then the 00 00 80 7F tail.
inline std::vector<std::uint8_t> justfloat(std::initializer_list<float> values) {
    std::vector<std::uint8_t> out;
    for (float f : values) append_float(out, f);
    // The tail is also the bit pattern of positive infinity, so an infinite value would put the
    // same four bytes inside the frame.
    out.insert(out.end(), {0x00, 0x00, 0x80, 0x7F});
    return out;
}

// `more` must not be `out` itself, because the insert may move the storage its iterators point
// into.
inline void append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// Collects into a fresh vector, so the result holds just the frames the parser added during this
// call.
inline std::vector<WaveFrame> feed(WaveParser& p, std::span<const std::uint8_t> chunk) {
    std::vector<WaveFrame> out;
    p.feed(chunk, out);
    return out;
}

inline std::vector<WaveFrame> feed(WaveParser& p, std::string_view text) {
    auto b = bytes(text);
    // The span borrows from `b`, which must stay alive until the parser has read it.
    return feed(p, std::span<const std::uint8_t>(b));
}

inline WaveFrame unkeyed(std::vector<double> values) { return WaveFrame{std::move(values), std::nullopt}; }

// The two sizes are not compared here, so a test can build a frame with fewer keys than values.
inline WaveFrame keyed(std::vector<std::string> keys, std::vector<double> values) {
    return WaveFrame{std::move(values), std::move(keys)};
}

}  // namespace tidewire::wave::fixtures
