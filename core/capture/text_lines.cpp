/*
 * Turns received bytes into timestamped text lines appended to a string the caller owns. Frames
 * that arrive whole become a line at once, while the pieces of an open frame gather in one buffer,
 * next to the time of the first piece, until the frame's end writes them out and clears both.
 * Either way a line loses its own line break, gets the local time in front and is decoded with
 * replacement characters.
 */
#include "core/capture/text_lines.h"

#include <cstdio>
#include <ctime>

namespace tidewire::capture {

std::string clock_text(WallClock::time_point at) {
    const auto since_epoch = at.time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    // Taking off the whole seconds leaves 0 to 999; before the epoch the truncating cast leaves a
    // negative rest, which is printed as 000.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - secs).count();
    std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms < 0 ? 0 : ms));
    return text;
}

void append_utf8_lossy(std::string& out, std::span<const std::uint8_t> bytes) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Length of the sequence and the allowed range of its second byte
        // (excluding overlong forms, surrogates and values above U+10FFFF).
        std::size_t len = 0;
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            len = 2;
        else if (b == 0xE0) {
            len = 3;
            lo = 0xA0;
        } else if (b >= 0xE1 && b <= 0xEC)
            len = 3;
        else if (b == 0xED) {
            len = 3;
            hi = 0x9F;
        } else if (b >= 0xEE && b <= 0xEF)
            len = 3;
        else if (b == 0xF0) {
            len = 4;
            lo = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3)
            len = 4;
        else if (b == 0xF4) {
            len = 4;
            hi = 0x8F;
        }
        // A stray continuation byte, C0, C1 or anything from F5 up cannot start a sequence, so it
        // is replaced alone.
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // Counts how far the sequence holds. For E2 82 41 it stops at 2, so E2 82 becomes one
        // replacement and decoding resumes at 41, which is kept as "A".
        std::size_t good = 1;
        while (good < len && i + good < n) {
            const std::uint8_t c = bytes[i + good];
            const std::uint8_t min = good == 1 ? lo : 0x80;
            const std::uint8_t max = good == 1 ? hi : 0xBF;
            if (c < min || c > max) break;
            ++good;
        }
        if (good == len)
            out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
        else
            out += kReplacement;  // the maximal invalid prefix counts once
        i += good;
    }
}

void TextLines::line(std::span<const std::uint8_t> frame, WallClock::time_point at, std::string& out) {
    // A line-oriented device ends each frame with its own line break; one is enough.
    if (!frame.empty() && frame.back() == '\n') frame = frame.first(frame.size() - 1);
    // Tested after the newline, so that CR LF goes as a pair.
    if (!frame.empty() && frame.back() == '\r') frame = frame.first(frame.size() - 1);
    out += '[';
    out += clock_text(at);
    out += "] ";
    append_utf8_lossy(out, frame);
    out += '\n';
}

void TextLines::frames(std::span<const std::uint8_t> data, std::span<const std::uint32_t> lengths,
                       WallClock::time_point at, std::string& out) {
    std::size_t offset = 0;
    for (std::uint32_t len : lengths) {
        // A length reaching past the data ends the loop, because subspan must stay within its
        // span.
        if (offset + len > data.size()) break;
        line(data.subspan(offset, len), at, out);
        offset += len;
    }
}

void TextLines::partial(std::span<const std::uint8_t> data, WallClock::time_point at) {
    if (!open_since_) open_since_ = at;
    open_.insert(open_.end(), data.begin(), data.end());
}

void TextLines::frame_end(std::string& out) {
    // The stored time marks a frame as open, not the buffer: an end without any piece writes
    // nothing.
    if (open_since_) line(open_, *open_since_, out);
    open_.clear();
    open_since_.reset();
}

}  // namespace tidewire::capture
