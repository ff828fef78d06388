#include "core/wave/number_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tidewire::wave {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Value of one digit in `radix`, or -1.
int digit_value(char c, int radix) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d < radix ? d : -1;
}

double read_radix(std::string_view digits, int radix) {
    if (digits.empty()) return kNaN;
    double value = 0;
    for (char c : digits) {
        int d = digit_value(c, radix);
        if (d < 0) return kNaN;
        value = value * radix + d;
    }
    return value;
}

// Exact powers of ten a double holds.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Decimal float grammar: [sign] digits [. digits] [(e|E) [sign] digits], with
// at least one mantissa digit. Converted to the nearest double; results too
// large or too small for a double become infinity or zero.
double read_decimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t mantissa_begin = i;
    std::size_t int_digits = 0, frac_digits = 0;
    // Mantissa digits after leading zeros, as an integer while it fits.
    std::uint64_t mantissa = 0;
    int significant = 0;
    // Position of the first non-zero mantissa digit relative to the point,
    // to tell overflow from underflow when the conversion is out of range.
    long long first_significant = 0;
    bool seen_significant = false;
    auto take_digit = [&](char c) {
        if (!seen_significant && c != '0') seen_significant = true;
        if (seen_significant) {
            if (significant < 19) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            ++significant;
        }
    };
    while (i < text.size() && is_digit(text[i])) {
        take_digit(text[i]);
        if (seen_significant) ++first_significant;
        ++int_digits;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            if (!seen_significant) --first_significant;
            take_digit(text[i]);
            ++frac_digits;
            ++i;
        }
    }
    if (int_digits + frac_digits == 0) return kNaN;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
        std::size_t exp_begin = i;
        while (i < text.size() && is_digit(text[i])) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (i == exp_begin) return kNaN;
        if (exp_negative) exponent = -exponent;
    }
    if (i != text.size()) return kNaN;

    double value = 0;
    // Fast path: an exact integer mantissa below 2^53 and an exact power of
    // ten; one IEEE multiplication or division then rounds correctly.
    const long long scale = exponent - static_cast<long long>(frac_digits);
    if (significant <= 15 && scale >= -22 && scale <= 22) {
        const auto m = static_cast<double>(mantissa);
        value = scale >= 0 ? m * kPow10[scale] : m / kPow10[-scale];
        return negative ? -value : value;
    }
    const char* first = text.data() + mantissa_begin;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // The decimal exponent of the leading digit decides the direction.
        long long magnitude = first_significant + exponent;
        value = magnitude > 0 ? kInf : 0.0;
    } else if (ec != std::errc() || ptr != last) {
        return kNaN;
    }
    return negative ? -value : value;
}

// The common case read in one pass: [sign] digits [. digits] with at most 15
// digits in all and nothing else. Gives the same value as read_decimal's exact
// path (leading zeros add nothing to the integer mantissa). False when the
// text is anything else; read_number then takes the full route.
bool read_plain_decimal(std::string_view text, double& out) {
    const char* p = text.data();
    const char* end = p + text.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    std::uint64_t mantissa = 0;
    int digits = 0, frac_digits = 0;
    while (p < end && is_digit(*p)) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
        ++digits;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && is_digit(*p)) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
            ++digits;
            ++frac_digits;
        }
    }
    if (p != end || digits == 0 || digits > 15) return false;
    const double m = static_cast<double>(mantissa);
    const double value = frac_digits == 0 ? m : m / kPow10[frac_digits];
    out = negative ? -value : value;
    return true;
}

}  // namespace

bool is_white_space(unsigned char c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && is_white_space(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && is_white_space(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

double read_number(std::string_view text) {
    text = trim_white_space(text);
    if (text.empty()) return 0;
    if (double plain; read_plain_decimal(text, plain)) return plain;
    if (text.size() >= 2 && text[0] == '0') {
        switch (text[1]) {
            case 'x': case 'X': return read_radix(text.substr(2), 16);
            case 'b': case 'B': return read_radix(text.substr(2), 2);
            case 'o': case 'O': return read_radix(text.substr(2), 8);
            default: break;
        }
    }
    if (text == "Infinity" || text == "+Infinity") return kInf;
    if (text == "-Infinity") return -kInf;
    for (char c : text) {
        if (is_ascii_letter(c) && c != 'e' && c != 'E') return kNaN;
    }
    return read_decimal(text);
}

}  // namespace tidewire::wave
