/*
 * Turns copied channel data into CSV text held in one string. Both build_csv overloads go through
 * write_csv, which finds the index range covering all channels and writes one row per index. A
 * channel with no sample at an index gets an empty cell, so columns stay aligned. The cell writers
 * put bytes at a raw pointer and return the new end; they check no bounds, so room must be
 * reserved first.
 */
#include "core/wave/csv.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/wave/number_format.h"

namespace tidewire::wave {

namespace {

// Whole, non-negative index from a channel bound (negative and NaN give 0).
std::uint64_t as_index(double v) {
    // Written as a negation so that NaN, which fails every comparison, also ends here.
    if (!(v > 0)) return 0;
    // The literal rounds to 2^64 as a double; converting that or more to 64 bits would be
    // undefined.
    if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

// Longest cell text: a plain decimal (longer than any word).
constexpr std::size_t kMaxCell = kMaxPlainDecimal;

char* write_word(char* at, const char* word) {
    const std::size_t n = std::strlen(word);
    std::memcpy(at, word, n);
    return at + n;
}

// Writes one displayed value (kMaxCell bytes of room).
char* write_value(char* at, double v) {
    if (std::isnan(v)) return write_word(at, "NaN");
    if (std::isinf(v)) return write_word(at, v > 0 ? "Infinity" : "-Infinity");
    // Narrowing drops digits that come only from widening: a float 0.1 held as a double prints as
    // "0.1", not "0.10000000149011612".
    if (std::fabs(v) <= FLT_MAX) return write_plain_decimal(at, static_cast<float>(v));
    return write_plain_decimal(at, v);
}

void append_value(std::string& out, double v) {
    char buf[kMaxCell];
    out.append(buf, write_value(buf, v));
}

// Seconds with six decimals ("12.345678"); kMaxTime bytes of room.
constexpr std::size_t kMaxTime = 32;
char* write_seconds(char* at, double seconds) {
    // The negated test also catches NaN. The upper limit keeps the microseconds within 1e18, which
    // llround can return.
    if (!(seconds >= 0) || seconds > 1e12) return at;  // unknown or absurd: empty cell
    const auto micros = static_cast<std::uint64_t>(std::llround(seconds * 1e6));
    at = std::to_chars(at, at + 20, micros / 1000000).ptr;
    *at++ = '.';
    std::uint64_t frac = micros % 1000000;
    // Filled from the right so that leading zeros stay: 42 microseconds give "000042".
    for (int d = 5; d >= 0; --d) {
        at[d] = static_cast<char>('0' + frac % 10);
        frac /= 10;
    }
    return at + 6;
}

std::string write_csv(const WaveSnapshot& snapshot, const TimeColumn* times) {
    std::string out = "\xEF\xBB\xBF" "index,";
    if (times) out += "time,";
    for (std::size_t c = 0; c < snapshot.size(); ++c) {
        if (c > 0) out.push_back(',');
        out += csv_field(snapshot[c].name);
    }
    if (snapshot.empty()) return out;

    // Starts reversed so that min and max settle on the union: channels covering 5..9 and 8..11
    // give rows 5 to 11.
    std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t last = 0;
    std::vector<std::uint64_t> bases;
    bases.reserve(snapshot.size());
    for (const ChannelSnapshot& ch : snapshot) {
        bases.push_back(as_index(ch.base));
        first = std::min(first, bases.back());
        last = std::max(last, as_index(ch.end));
    }
    // Rows are written straight into the string, which grows ahead of them
    // in large steps; `used` is the length of the text so far.
    const std::size_t row_room = 2 + 20 + (times ? 1 + kMaxTime : 0) + snapshot.size() * (1 + kMaxCell);
    std::size_t used = out.size();
    auto make_room = [&] {
        if (out.size() - used >= row_room) return;
        out.resize(std::max(2 * out.size(), used + row_room + (std::size_t{1} << 20)));
    };
    if (first < last) {
        // A first guess for typical cells; make_room grows it when short.
        out.resize(used + std::min<std::uint64_t>(last - first, 1 << 24) * (10 + 12 * snapshot.size()));
    }
    for (std::uint64_t i = first; i < last; ++i) {
        make_room();
        // Taken afresh for each row, because make_room may have moved the string's storage.
        char* at = out.data() + used;
        *at++ = '\r';
        *at++ = '\n';
        at = std::to_chars(at, at + 20, i).ptr;
        if (times) {
            *at++ = ',';
            // The order matters: the subtraction is unsigned and would wrap for a row before
            // `base`.
            if (i >= times->base && i - times->base < times->seconds.size()) {
                at = write_seconds(at, times->seconds[i - times->base]);
            }
        }
        for (std::size_t c = 0; c < snapshot.size(); ++c) {
            *at++ = ',';
            const ChannelSnapshot& ch = snapshot[c];
            if (i < bases[c] || i - bases[c] >= ch.samples.size()) continue;
            float raw = ch.samples[i - bases[c]];
            // A gap leaves the cell empty. "NaN" can still appear when scaling makes one, as with
            // infinity times a gain of 0.
            if (std::isnan(raw)) continue;
            at = write_value(at, static_cast<double>(raw) * ch.gain + ch.offset);
        }
        used = static_cast<std::size_t>(at - out.data());
    }
    // Cuts off the unused room. Rows begin with their line break, so the text ends without one.
    out.resize(used);
    return out;
}

}  // namespace

std::string csv_value_text(double v) {
    std::string out;
    append_value(out, v);
    return out;
}

std::string csv_field(const std::string& name) {
    if (name.find_first_of(",\"\r\n") == std::string::npos) return name;
    std::string out = "\"";
    for (char c : name) {
        // A quote inside the field is doubled: a"b becomes "a""b".
        if (c == '"')
            out += "\"\"";
        else
            out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string build_csv(const WaveSnapshot& snapshot) { return write_csv(snapshot, nullptr); }

std::string build_csv(const WaveSnapshot& snapshot, const TimeColumn& times) { return write_csv(snapshot, &times); }

}  // namespace tidewire::wave
