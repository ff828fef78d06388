// Shortest round-trip decimal texts in plain notation (never an exponent):
// 0.1, 12.5, -3, 0.0000001, 100000000000000000000000000000000000000.
#pragma once

#include <cstddef>
#include <string>

namespace tidewire::wave {

// For finite values only. The text reads back as exactly `v` in its own
// precision; negative zero is written "0".
std::string plain_decimal(float v);
std::string plain_decimal(double v);

// Appends the text to `out` (avoids a temporary in hot loops).
void append_plain_decimal(std::string& out, float v);
void append_plain_decimal(std::string& out, double v);

// Room that write_plain_decimal may need: a sign, "0.", the zeros of the
// smallest double and its digits, or the 309 digits of the largest.
inline constexpr std::size_t kMaxPlainDecimal = 400;

// Writes the text at `at` (kMaxPlainDecimal bytes of room) and answers its end.
char* write_plain_decimal(char* at, float v);
char* write_plain_decimal(char* at, double v);

}  // namespace tidewire::wave
