// Percent-encoding for building URIs.
#pragma once

#include <string>
#include <string_view>

namespace tidewire {

// Appends `text` to `out`, each byte that `keep(byte)` refuses written as %XX
// with upper-case hex digits.
template <typename Keep>
void append_percent_encoded(std::string& out, std::string_view text, Keep keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

}  // namespace tidewire
