#include "core/wave/csv.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/wave/number_format.h"

namespace tidewire::wave {

namespace {

// Whole, non-negative index from a channel bound (negative and NaN give 0).
std::uint64_t as_index(double v) {
    if (!(v > 0)) return 0;
    if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

void append_value(std::string& out, double v) {
    if (std::isnan(v)) out += "NaN";
    else if (std::isinf(v)) out += v > 0 ? "Infinity" : "-Infinity";
    else if (std::fabs(v) <= FLT_MAX) append_plain_decimal(out, static_cast<float>(v));
    else append_plain_decimal(out, v);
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
        if (c == '"') out += "\"\"";
        else out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string build_csv(const WaveSnapshot& snapshot) {
    std::string out = "\xEF\xBB\xBF" "index,";
    for (std::size_t c = 0; c < snapshot.size(); ++c) {
        if (c > 0) out.push_back(',');
        out += csv_field(snapshot[c].name);
    }
    if (snapshot.empty()) return out;

    std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t last = 0;
    std::vector<std::uint64_t> bases;
    bases.reserve(snapshot.size());
    for (const ChannelSnapshot& ch : snapshot) {
        bases.push_back(as_index(ch.base));
        first = std::min(first, bases.back());
        last = std::max(last, as_index(ch.end));
    }
    if (first < last) out.reserve(out.size() + (last - first) * (8 + 10 * snapshot.size()));
    for (std::uint64_t i = first; i < last; ++i) {
        out += "\r\n";
        out += std::to_string(i);
        for (std::size_t c = 0; c < snapshot.size(); ++c) {
            out.push_back(',');
            const ChannelSnapshot& ch = snapshot[c];
            if (i < bases[c] || i - bases[c] >= ch.samples.size()) continue;
            float raw = ch.samples[i - bases[c]];
            if (std::isnan(raw)) continue;
            append_value(out, static_cast<double>(raw) * ch.gain + ch.offset);
        }
    }
    return out;
}

}  // namespace tidewire::wave
