/*
 * Turns a finite float or double into the shortest digits that read back as the same value, by
 * letting std::to_chars produce scientific text and then placing the decimal point by hand. The
 * float and double overloads share one template, so they differ only in the digits to_chars picks
 * for each precision. The string versions go through a stack buffer, while write_plain_decimal
 * writes straight into the caller's memory, without a bounds check or a terminating zero.
 */
#include "core/wave/number_format.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace tidewire::wave {

namespace {

// Rewrites the shortest scientific text ("-1.25e+02") in plain notation.
template <class T>
char* write_plain(char* out, T v) {
    // Negative zero compares equal to 0, so it ends here before a sign can be written.
    if (v == 0) {
        *out++ = '0';
        return out;
    }
    char buf[64];
    const char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
    const char* p = buf;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    // Mantissa digits without the point, then the exponent.
    char digits[32];
    std::size_t n = 0;
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits[n++] = *p;
    }
    ++p;  // the 'e'
    const bool negative = *p == '-';
    ++p;  // its sign, always written
    int exponent = 0;
    for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
    // 1.25e-03 gives point -2 and "0.00125"; 1.25e+01 gives point 2 and "12.5"; 1.25e+04 gives
    // point 5, so two zeros pad "125" to "12500".
    const long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
    if (point <= 0) {
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', static_cast<std::size_t>(-point));
        out += -point;
        std::memcpy(out, digits, n);
        out += n;
    } else if (static_cast<std::size_t>(point) >= n) {
        std::memcpy(out, digits, n);
        out += n;
        std::memset(out, '0', static_cast<std::size_t>(point) - n);
        out += static_cast<std::size_t>(point) - n;
    } else {
        std::memcpy(out, digits, static_cast<std::size_t>(point));
        out += point;
        *out++ = '.';
        std::memcpy(out, digits + point, n - static_cast<std::size_t>(point));
        out += n - static_cast<std::size_t>(point);
    }
    return out;
}

template <class T>
void append_plain(std::string& out, T v) {
    char buf[kMaxPlainDecimal];
    out.append(buf, write_plain(buf, v));
}

}  // namespace

char* write_plain_decimal(char* at, float v) { return write_plain(at, v); }
char* write_plain_decimal(char* at, double v) { return write_plain(at, v); }

void append_plain_decimal(std::string& out, float v) { append_plain(out, v); }
void append_plain_decimal(std::string& out, double v) { append_plain(out, v); }

std::string plain_decimal(float v) {
    std::string out;
    append_plain(out, v);
    return out;
}

std::string plain_decimal(double v) {
    std::string out;
    append_plain(out, v);
    return out;
}

}  // namespace tidewire::wave
