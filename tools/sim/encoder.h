// Turns one sample row into the bytes of one frame of a device protocol:
//   justfloat  little-endian 32-bit floats, then the tail 00 00 80 7F
//   firewater  "ch:v1,v2,...\n"
//   json       {"v":[v1,v2,...]}\n
//   json-ch    {"ch":{"sine1":v1,"square2":v2,...}}\n
//   text       "ch1=v1 ch2=v2 ...\n" (plain log lines, no waveform protocol)
// With a sequence number it comes first: as the first float or value, as the
// key "seq", or as "n=<seq>" in text lines. Text values are rounded to 4 decimals.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewire::sim {

enum class Format { JustFloat, FireWater, Json, JsonCh, Text, None };

std::optional<Format> parse_format(std::string_view name);
std::string_view format_name(Format format);

inline constexpr unsigned char kJustFloatTail[4] = {0x00, 0x00, 0x80, 0x7f};

class FrameEncoder {
public:
    // `keys` names the channels for json-ch (one per channel).
    FrameEncoder(Format format, std::vector<std::string> keys, bool with_sequence);

    Format format() const { return format_; }

    // Appends the frame of sample row `values` with sequence number `seq` to `out`.
    void append(std::uint64_t seq, std::span<const double> values, std::string& out) const;

    // The same frame in two parts: the head holds everything up to and including
    // the sequence number, the body the values and the frame's end. Bodies do
    // not depend on the sequence number, so a periodic stream can reuse them.
    void append_head(std::uint64_t seq, std::string& out) const;
    void append_body(std::span<const double> values, std::string& out) const;

private:
    Format format_;
    std::vector<std::string> keys_;
    bool with_sequence_;
};

// Decimal text of `value` rounded to 4 decimals, shortest form ("0.5", "-3", "12").
void append_number(double value, std::string& out);

}  // namespace tidewire::sim
