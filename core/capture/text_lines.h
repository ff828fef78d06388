// The text form of a capture: one line per received frame, "[HH:MM:SS.mmm] "
// and the frame's bytes decoded as UTF-8 (each invalid sequence as U+FFFD).
//
// Not thread-safe: only the capture's writer thread uses a `TextLines`.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tidewire::capture {

using WallClock = std::chrono::system_clock;

// Local time of day as HH:MM:SS.mmm.
std::string clock_text(WallClock::time_point at);

// `bytes` as UTF-8 text; every maximal invalid subsequence becomes U+FFFD.
void append_utf8_lossy(std::string& out, std::span<const std::uint8_t> bytes);

// Assembles frames from the framer's three kinds of output and writes each
// finished frame as one line. A frame's stamp is the time its first bytes came.
class TextLines {
public:
    // Complete frames lying back to back in `data`, with their lengths.
    void frames(std::span<const std::uint8_t> data, std::span<const std::uint32_t> lengths, WallClock::time_point at,
                std::string& out);
    // A piece of the frame still open.
    void partial(std::span<const std::uint8_t> data, WallClock::time_point at);
    // The open frame has ended.
    void frame_end(std::string& out);

private:
    static void line(std::span<const std::uint8_t> frame, WallClock::time_point at, std::string& out);

    std::vector<std::uint8_t> open_;
    std::optional<WallClock::time_point> open_since_;
};

}  // namespace tidewire::capture
