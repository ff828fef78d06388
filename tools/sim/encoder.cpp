/*
 * Converts rows of sample values to wire bytes by appending to the caller's string, so several
 * frames can share one buffer. A frame is complete only when a head is followed by a body from an
 * encoder with the same settings; append does both in that order. The encoder keeps no state
 * between frames, so the caller must supply the sequence number. One name table serves both the
 * parsing and the printing of format names.
 */
#include "tools/sim/encoder.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "tools/sim/signal.h"

namespace tidewire::sim {

namespace {

struct FormatName {
    Format format;
    std::string_view name;
};
constexpr FormatName kFormatNames[] = {
    {Format::JustFloat, "justfloat"}, {Format::FireWater, "firewater"}, {Format::Json, "json"},
    {Format::JsonCh, "json-ch"},      {Format::Text, "text"},           {Format::None, "none"},
};

void append_float_le(float value, std::string& out) {
    // The copy keeps the host's byte order, which matches the wire only on a little-endian
    // machine; the assertion stops the build elsewhere.
    static_assert(std::endian::native == std::endian::little, "JustFloat is little-endian");
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}

void append_integer(std::uint64_t value, std::string& out) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

}  // namespace

std::optional<Format> parse_format(std::string_view name) {
    for (const auto& f : kFormatNames)
        if (f.name == name) return f.format;
    return std::nullopt;
}

std::string_view format_name(Format format) {
    for (const auto& f : kFormatNames)
        if (f.format == format) return f.name;
    return "?";
}

void append_number(double value, std::string& out) {
    // Rounds by scaling: 0.123456 becomes 1234.56, then 1235, then 0.1235. Past about 1.8e304 the
    // scaling overflows to infinity, and the unrounded value is written instead. -0.00001 rounds
    // to -0, which the zero test turns into plain 0.
    double rounded = std::round(value * 1e4) / 1e4;
    if (!std::isfinite(rounded)) rounded = value;  // huge values: keep them as they are
    if (rounded == 0) rounded = 0;                 // no "-0"
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, rounded);
    out.append(buf, end);
}

FrameEncoder::FrameEncoder(Format format, std::vector<std::string> keys, bool with_sequence)
    : format_(format), keys_(std::move(keys)), with_sequence_(with_sequence) {}

void FrameEncoder::append(std::uint64_t seq, std::span<const double> values,
                          std::string& out) const {
    append_head(seq, out);
    append_body(values, out);
}

void FrameEncoder::append_head(std::uint64_t seq, std::string& out) const {
    // Wrapping before the switch makes the number restart at the same frame in each format. The
    // --seq help gives the wrap point as 2^24, up to which a 32-bit float holds each integer
    // exactly.
    seq %= kCounterWrap;
    switch (format_) {
    case Format::JustFloat:
        if (with_sequence_) append_float_le(static_cast<float>(seq), out);
        break;
    case Format::FireWater:
        out += "ch:";
        // The comma goes out before a value is known to follow, so a row needs at least one value;
        // the command line demands at least one channel.
        if (with_sequence_) { append_integer(seq, out); out += ','; }
        break;
    case Format::Json:
        out += "{\"v\":[";
        if (with_sequence_) { append_integer(seq, out); out += ','; }
        break;
    case Format::JsonCh:
        out += "{\"ch\":{";
        if (with_sequence_) { out += "\"seq\":"; append_integer(seq, out); out += ','; }
        break;
    case Format::Text:
        if (with_sequence_) { out += "n="; append_integer(seq, out); out += ' '; }
        break;
    case Format::None: break;
    }
}

void FrameEncoder::append_body(std::span<const double> values, std::string& out) const {
    switch (format_) {
    case Format::JustFloat:
        for (double v : values) append_float_le(static_cast<float>(v), out);
        // The tail is the bit pattern of positive infinity, so no finite sample has the same four
        // bytes.
        out.append(reinterpret_cast<const char*>(kJustFloatTail), 4);
        break;
    case Format::FireWater:
    case Format::Json:
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) out += ',';
            append_number(values[i], out);
        }
        out += format_ == Format::Json ? "]}\n" : "\n";
        break;
    case Format::JsonCh:
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) out += ',';
            out += '"';
            // Keys are written without JSON escaping, so they must not contain quotes or
            // backslashes. A missing key falls back to the 1-based channel number, such as ch3 for
            // index 2.
            out += i < keys_.size() ? keys_[i] : "ch" + std::to_string(i + 1);
            out += "\":";
            append_number(values[i], out);
        }
        out += "}}\n";
        break;
    case Format::Text:
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) out += ' ';
            out += "ch";
            append_integer(i + 1, out);
            out += '=';
            append_number(values[i], out);
        }
        out += '\n';
        break;
    case Format::None: break;
    }
}

}  // namespace tidewire::sim
