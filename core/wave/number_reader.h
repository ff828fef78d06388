// The number reader shared by the text protocols: FireWater values and JSON
// strings (and arrays turned into text). Accepts decimal floats, the exact
// words Infinity/+Infinity/-Infinity and unsigned 0x / 0b / 0o integers;
// anything else reads as NaN. An empty text reads as 0.
#pragma once

#include <string_view>

namespace tidewire::wave {

// True for the characters trimmed around values: the White_Space characters
// that fit in one ISO-8859-1 byte (tab to carriage return, space, NEL, NBSP).
bool is_white_space(unsigned char c);

// `text` with white space removed at both ends.
std::string_view trim_white_space(std::string_view text);

// Reads `text` (ISO-8859-1 bytes) as a number; NaN when it is not one.
double read_number(std::string_view text);

}  // namespace tidewire::wave
