/*
 * Turns received messages back into the simulator's byte stream and counts the frames missing from
 * it. The two append functions strip the message wrapping, compact or JSON, and add the payload to
 * the caller's string. The checker then cuts that stream into frames, whatever the message
 * boundaries were, and compares each sequence number with the one before.
 */
#include "bench/e2e/stream_check.h"

#include <charconv>
#include <cstring>

namespace tidewire::bench {

namespace {

// A 32-bit float holds every integer below 2^24 exactly, so the number survives the trip as a
// JustFloat value.
constexpr std::uint64_t kSequenceWrap = 1u << 24;  // tidewire-sim wraps its numbers here
// The explicit length is needed because the marker starts with zero bytes, which would end a plain
// C string.
constexpr std::string_view kTail("\x00\x00\x80\x7f", 4);

}  // namespace

std::string_view compact_header(std::string_view message) {
    if (message.size() < 4) return {};
    std::uint32_t size = 0;
    // The length is little-endian, so the loop starts at the highest byte: 10 01 00 00 in hex
    // gives 0x110, or 272.
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<std::uint8_t>(message[static_cast<std::size_t>(i)]);
    if (message.size() - 4 < size) return {};
    return message.substr(4, size);
}

bool append_compact_data(std::string_view message, std::string& out) {
    const std::string_view header = compact_header(message);
    if (!header.starts_with(R"({"event":"serial:data",)")) return false;
    out.append(message.substr(4 + header.size()));
    return true;
}

bool append_serial_data(std::string_view message, std::string& out) {
    // The event name comes before the payload in the host's messages; look only
    // at the start so a large payload is not scanned twice.
    const std::string_view head = message.substr(0, 64);
    if (head.find("\"event\"") == std::string_view::npos ||
        head.find("\"serial:data\"") == std::string_view::npos)
        return false;
    constexpr std::string_view key = "\"data\"";
    std::size_t at = 0;
    while ((at = message.find(key, at)) != std::string_view::npos) {
        at += key.size();
        while (at < message.size() && (message[at] == ' ' || message[at] == ':')) ++at;
        // A "data" key whose value is not an array is passed over and the search continues behind
        // it.
        if (at >= message.size() || message[at] != '[') continue;
        unsigned value = 0;
        bool in_number = false;
        // Any non-digit ends a number: in [12,255] the comma appends byte 12 and the bracket byte
        // 255, while [] appends nothing.
        for (++at; at < message.size(); ++at) {
            const char c = message[at];
            if (c >= '0' && c <= '9') {
                value = value * 10 + static_cast<unsigned>(c - '0');
                in_number = true;
            } else {
                if (in_number) out += static_cast<char>(value);
                value = 0;
                in_number = false;
                if (c == ']') break;
            }
        }
    }
    return true;
}

SequenceChecker::SequenceChecker(Kind kind, unsigned values_per_frame)
    : kind_(kind), values_(values_per_frame) {}

// Bytes after the last frame end stay in pending_ for the next call, so a frame may arrive in
// pieces. The erase must come after the loop, since all and body are views into pending_.
void SequenceChecker::feed(std::string_view bytes) {
    pending_.append(bytes);
    const std::string_view end = kind_ == Kind::JustFloat ? kTail : std::string_view("\n");
    std::size_t start = 0, at;
    std::string_view all(pending_);
    while ((at = all.find(end, start)) != std::string_view::npos) {
        const std::string_view body = all.substr(start, at - start);
        start = at + end.size();
        if (!synced_) {  // what came before the first frame end may be a partial frame
            synced_ = true;
            continue;
        }
        frame(body);
    }
    pending_.erase(0, start);
}

void SequenceChecker::frame(std::string_view body) {
    if (kind_ == Kind::JustFloat) {
        if (body.size() != 4u * values_) {
            // last_ is left alone, so the next good frame also counts this one as lost.
            ++malformed_;
            return;
        }
        float seq = 0;
        std::memcpy(&seq, body.data(), 4);
        check_sequence(static_cast<std::uint64_t>(seq));
        return;
    }
    if (body.substr(0, 3) != "ch:") {
        ++malformed_;
        return;
    }
    std::uint64_t seq = 0;
    const char* first = body.data() + 3;
    auto [ptr, ec] = std::from_chars(first, body.data() + body.size(), seq);
    if (ec != std::errc() || ptr == first) {
        ++malformed_;
        return;
    }
    check_sequence(seq);
}

// Adding the wrap before subtracting keeps the unsigned difference from going below zero. With
// last_ 16777214 and seq 1, expected is 16777215 and the result is 2: frames 16777215 and 0 are
// missing.
void SequenceChecker::check_sequence(std::uint64_t seq) {
    ++frames_;
    if (have_last_) {
        const std::uint64_t expected = (last_ + 1) % kSequenceWrap;
        if (seq != expected) lost_ += (seq + kSequenceWrap - expected) % kSequenceWrap;
    }
    last_ = seq;
    have_last_ = true;
}

}  // namespace tidewire::bench
