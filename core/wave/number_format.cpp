#include "core/wave/number_format.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace tidewire::wave {

namespace {

// Rewrites the shortest scientific text ("-1.25e+02") in plain notation.
template <class T>
void append_plain(std::string& out, T v) {
    if (v == 0) {
        out.push_back('0');
        return;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    if (!sci.empty() && sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    auto e = sci.find('e');
    std::string_view mantissa = sci.substr(0, e);
    int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    char digits[32];
    std::size_t n = 0;
    for (char c : mantissa) {
        if (c != '.') digits[n++] = c;
    }
    std::string_view d(digits, n);
    long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += d;
    } else if (static_cast<std::size_t>(point) >= n) {
        out += d;
        out.append(static_cast<std::size_t>(point) - n, '0');
    } else {
        out += d.substr(0, static_cast<std::size_t>(point));
        out.push_back('.');
        out += d.substr(static_cast<std::size_t>(point));
    }
}

}  // namespace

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
