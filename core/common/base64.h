// Standard base64 (RFC 4648, with padding, no line breaks) for text forms of
// binary data: the packed waveform views and the desktop page's received bytes.
//
// Threads: none; pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tidewire {

// Appends the base64 text of `size` bytes at `data` to `out`.
inline void append_base64(std::string& out, const std::uint8_t* data, std::size_t size) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t at = out.size();
    out.resize(at + (size + 2) / 3 * 4);
    char* w = out.data() + at;
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        *w++ = kAlphabet[(v >> 18) & 63];
        *w++ = kAlphabet[(v >> 12) & 63];
        *w++ = kAlphabet[(v >> 6) & 63];
        *w++ = kAlphabet[v & 63];
    }
    if (i < size) {
        const bool two = size - i == 2;
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (two ? std::uint32_t{data[i + 1]} << 8 : 0);
        *w++ = kAlphabet[(v >> 18) & 63];
        *w++ = kAlphabet[(v >> 12) & 63];
        *w++ = two ? kAlphabet[(v >> 6) & 63] : '=';
        *w++ = '=';
    }
}

}  // namespace tidewire
