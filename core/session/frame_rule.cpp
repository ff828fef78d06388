/*
 * Builds framing rules and checks them against the limits the framer relies on; the builders check
 * nothing themselves.
 */
#include "core/session/frame_rule.h"

namespace tidewire::session {

FrameRule FrameRule::delimiter(std::vector<std::uint8_t> head, std::vector<std::uint8_t> tail) {
    // Fields of other kinds stay at their defaults, which matters because == compares them too.
    FrameRule r;
    r.kind = Kind::Delimiter;
    r.head = std::move(head);
    r.tail = std::move(tail);
    return r;
}

FrameRule FrameRule::fixed(std::uint32_t length) {
    FrameRule r;
    r.kind = Kind::Fixed;
    r.length = length;
    return r;
}

FrameRule FrameRule::length_field(std::uint32_t offset, std::uint8_t width, bool big_endian,
                                  std::int32_t adjust) {
    FrameRule r;
    r.kind = Kind::Length;
    r.offset = offset;
    r.width = width;
    r.big_endian = big_endian;
    r.adjust = adjust;
    return r;
}

bool rule_is_valid(const FrameRule& rule) {
    switch (rule.kind) {
        case FrameRule::Kind::Timeout:
            return true;
        case FrameRule::Kind::Delimiter:
            // With both empty, no byte could end a frame and only silence would.
            return rule.head.size() <= kMaxDelimiter && rule.tail.size() <= kMaxDelimiter &&
                   !(rule.head.empty() && rule.tail.empty());
        case FrameRule::Kind::Fixed:
            // A length of 0 would keep the framer's loop from ever using up a byte.
            return rule.length >= 1 && rule.length <= 65536;
        case FrameRule::Kind::Length:
            return rule.offset <= 1024 && (rule.width == 1 || rule.width == 2 || rule.width == 4) &&
                   rule.adjust >= -65536 && rule.adjust <= 65536;
    }
    // Reached only by a kind outside the enumeration.
    return false;
}

}  // namespace tidewire::session
