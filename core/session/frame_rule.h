// The receive framing rule: how the byte stream is cut into frames besides
// silence. Tagged by `kind`; only the fields of that kind are meaningful.
#pragma once

#include <cstdint>
#include <vector>

#include "core/common/result.h"

namespace tidewire::session {

struct FrameRule {
    enum class Kind { Timeout, Delimiter, Fixed, Length };

    Kind kind = Kind::Timeout;
    // Delimiter: a frame ends after a complete `tail`, a new one starts at every complete `head`.
    std::vector<std::uint8_t> head, tail;
    // Fixed: a frame ends when it holds `length` bytes.
    std::uint32_t length = 0;
    // Length: a `width`-byte unsigned field `offset` bytes into the frame, plus
    // `adjust`, gives the frame's total length.
    std::uint32_t offset = 0;
    std::uint8_t width = 0;
    bool big_endian = false;
    std::int32_t adjust = 0;

    bool operator==(const FrameRule&) const = default;

    static FrameRule timeout() { return {}; }
    static FrameRule delimiter(std::vector<std::uint8_t> head, std::vector<std::uint8_t> tail);
    static FrameRule fixed(std::uint32_t length);
    static FrameRule length_field(std::uint32_t offset, std::uint8_t width, bool big_endian,
                                  std::int32_t adjust);
};

// Longest `head` or `tail`, and so the size of the framer's window and head buffer.
inline constexpr std::size_t kMaxDelimiter = 16;

// True when the rule keeps within its kind's limits (delimiters at most 16 bytes
// and not both empty; fixed length 1..65536; length field offset <= 1024,
// width 1, 2 or 4, adjust within +-65536).
bool rule_is_valid(const FrameRule& rule);

}  // namespace tidewire::session
