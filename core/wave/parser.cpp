#include "core/wave/parser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/wave/json_frame.h"
#include "core/wave/number_reader.h"

namespace tidewire::wave {

namespace {

// Position of the next JustFloat tail (00 00 80 7F, the float +infinity)
// starting at or after `from`, or npos.
std::size_t find_tail(const std::uint8_t* data, std::size_t size, std::size_t from) {
    // Search for the 0x80 (third tail byte) and check its neighbours.
    std::size_t i = from + 2;
    while (i + 1 < size) {
        const void* hit = std::memchr(data + i, 0x80, size - 1 - i);
        if (!hit) break;
        std::size_t q = static_cast<const std::uint8_t*>(hit) - data;
        if (data[q + 1] == 0x7F && data[q - 1] == 0x00 && data[q - 2] == 0x00) return q - 2;
        i = q + 1;
    }
    return std::string_view::npos;
}

// The tail read as a little-endian 32-bit word; also the exponent mask of a
// float (all exponent bits set: infinite or NaN).
constexpr std::uint32_t kTailWord = 0x7F800000;

std::uint32_t load_le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

using U8x16 = std::uint8_t __attribute__((vector_size(16)));
using U32x4 = std::uint32_t __attribute__((vector_size(16)));

template <class V>
V load_vector(const std::uint8_t* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
bool any_set(V v) {
    std::uint64_t half[2];
    std::memcpy(half, &v, sizeof half);
    return (half[0] | half[1]) != 0;
}

// The quick test for the frame that the accepted channel count predicts:
// true when the `n` floats at `p` are all finite and no tail pattern starts
// among them, so that a tail right after them ends an acceptable frame.
// False only means the full rules have to decide. Reads up to p + 4n + 2.
bool plain_frame(const std::uint8_t* p, std::size_t n) {
    const std::size_t len = 4 * n;
    if (std::endian::native != std::endian::little || len < 16) {
        for (std::size_t i = 0; i < len; i += 4) {
            if ((load_le32(p + i) & kTailWord) == kTailWord) return false;
        }
        // A tail pattern starting at q has 80 7F at q + 2.
        for (std::size_t i = 2; i < len + 2; ++i) {
            if (p[i] == 0x80 && p[i + 1] == 0x7F) return false;
        }
        return true;
    }
    const U32x4 exponent = U32x4{} + kTailWord;
    const U8x16 b80 = U8x16{} + std::uint8_t{0x80};
    const U8x16 b7f = U8x16{} + std::uint8_t{0x7F};
    // 16-byte blocks; the last one is moved back to end at the payload's end.
    U32x4 bad = {};
    for (std::size_t off = 0;; off += 16) {
        const std::size_t at = std::min(off, len - 16);
        const U32x4 words = load_vector<U32x4>(p + at);
        const U8x16 a = load_vector<U8x16>(p + at + 2);
        const U8x16 b = load_vector<U8x16>(p + at + 3);
        bad |= reinterpret_cast<U32x4>((words & exponent) == exponent);
        bad |= reinterpret_cast<U32x4>((a == b80) & (b == b7f));
        if (at == len - 16) break;
    }
    return !any_set(bad);
}

bool contains(const std::uint8_t* data, std::size_t size, std::uint8_t byte) {
    return size > 0 && std::memchr(data, byte, size) != nullptr;
}

float read_le_float(const std::uint8_t* p) {
    std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return std::bit_cast<float>(bits);
}

void drop_front(std::vector<std::uint8_t>& buffer, std::size_t n) {
    if (n == 0) return;
    if (n >= buffer.size()) buffer.clear();
    else buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

std::optional<Protocol> protocol_from_text(std::string_view text) {
    if (text == "auto") return Protocol::Auto;
    if (text == "firewater") return Protocol::FireWater;
    if (text == "json") return Protocol::Json;
    if (text == "justfloat") return Protocol::JustFloat;
    return std::nullopt;
}

std::string_view protocol_text(Protocol protocol) {
    switch (protocol) {
        case Protocol::Auto: return "auto";
        case Protocol::FireWater: return "firewater";
        case Protocol::Json: return "json";
        case Protocol::JustFloat: return "justfloat";
    }
    return "auto";
}

void WaveParser::reset_for_connection() {
    detected_.reset();
    detect_.clear();
    parse_.clear();
    detect_has_close_brace_ = false;
    detect_has_line_feed_ = false;
    skip_partial_ = true;
    accepted_count_ = 0;
    candidate_count_ = 0;
    candidate_repeats_ = 0;
}

Protocol WaveParser::effective() const {
    if (mode_ != Protocol::Auto) return mode_;
    return detected_.value_or(Protocol::FireWater);
}

void WaveParser::note_detect_bytes(std::size_t from) {
    const std::uint8_t* p = detect_.data() + from;
    std::size_t n = detect_.size() - from;
    if (!detect_has_close_brace_) detect_has_close_brace_ = contains(p, n, '}');
    if (!detect_has_line_feed_) detect_has_line_feed_ = contains(p, n, '\n');
}

void WaveParser::detect(std::size_t chunk_size) {
    const std::size_t size = detect_.size();
    if (size == 0) return;
    const std::size_t old_size = size - chunk_size;
    // 1. A JustFloat tail anywhere in the new bytes, or across the old end.
    std::size_t window = old_size >= 3 ? old_size - 3 : 0;
    if (find_tail(detect_.data(), size, window) != std::string_view::npos) {
        detected_ = Protocol::JustFloat;
        return;
    }
    // 2. Text check on the leading bytes.
    const std::size_t text_len = std::min(size, kDetectTextWindow);
    bool has_open_brace = false;
    for (std::size_t i = 0; i < text_len; ++i) {
        std::uint8_t c = detect_[i];
        if (c < 32 && c != 9 && c != 10 && c != 13) return;
        if (c == '{') has_open_brace = true;
    }
    // 3./4. JSON when an object may be there, otherwise lines.
    if (has_open_brace) {
        if (detect_has_close_brace_) detected_ = Protocol::Json;
    } else if (detect_has_line_feed_) {
        detected_ = Protocol::FireWater;
    }
}

void WaveParser::feed(std::span<const std::uint8_t> chunk, std::vector<WaveFrame>& out) {
    FrameCollector collector(out);
    feed(chunk, collector);
}

void WaveParser::feed(std::span<const std::uint8_t> chunk, FrameSink& out) {
    if (mode_ == Protocol::Auto && !detected_) {
        const std::size_t old_size = detect_.size();
        detect_.insert(detect_.end(), chunk.begin(), chunk.end());
        note_detect_bytes(old_size);
        detect(chunk.size());
        if (!detected_) {
            if (detect_.size() > kDetectBufferLimit) {
                // Keep the last 3 bytes: a tail split across chunks can still be found.
                drop_front(detect_, detect_.size() - 3);
                detect_has_close_brace_ = false;
                detect_has_line_feed_ = false;
                note_detect_bytes(0);
            }
            return;
        }
        parse_.insert(parse_.end(), detect_.begin(), detect_.end());
        detect_.clear();
        detect_.shrink_to_fit();
        detect_has_close_brace_ = false;
        detect_has_line_feed_ = false;
    } else if (parse_.empty()) {
        // Nothing kept from before: cut the chunk where it lies and keep only
        // what it leaves over.
        const std::size_t consumed = cut(chunk.data(), chunk.size(), out);
        if (chunk.size() - consumed <= limit()) parse_.assign(chunk.begin() + static_cast<std::ptrdiff_t>(consumed), chunk.end());
        else
            ++dropped_;
        return;
    } else {
        parse_.insert(parse_.end(), chunk.begin(), chunk.end());
    }
    drop_front(parse_, cut(parse_.data(), parse_.size(), out));
    if (parse_.size() > limit()) {
        parse_.clear();
        ++dropped_;
    }
}

std::size_t WaveParser::limit() const {
    switch (effective()) {
        case Protocol::JustFloat: return kJustFloatBufferLimit;
        case Protocol::Json: return kJsonBufferLimit;
        default: return kFireWaterBufferLimit;
    }
}

std::size_t WaveParser::cut(const std::uint8_t* data, std::size_t size, FrameSink& out) {
    switch (effective()) {
        case Protocol::JustFloat: return cut_justfloat(data, size, out);
        case Protocol::Json: return cut_json(data, size, out);
        default: return cut_firewater(data, size, out);
    }
}

std::size_t WaveParser::cut_justfloat(const std::uint8_t* data, std::size_t size, FrameSink& sink) {
    // Accepted frames that lie back to back with one channel count go to the
    // sink as one run.
    std::size_t run_begin = 0, run_count = 0, run_channels = 0;
    auto flush = [&] {
        if (run_count > 0) sink.justfloat_frames(data + run_begin, run_count, run_channels);
        run_count = 0;
    };
    auto add_frame = [&](std::size_t at, std::size_t channels) {
        if (run_count > 0 && run_channels == channels && at == run_begin + run_count * 4 * (channels + 1)) {
            ++run_count;
            return;
        }
        flush();
        run_begin = at;
        run_channels = channels;
        run_count = 1;
    };
    std::size_t start = 0;
    for (;;) {
        // The common case: the next frame has the accepted channel count.
        const std::size_t n = accepted_count_;
        if (n != 0 && !skip_partial_ && size - start >= 4 * n + 4 && load_le32(data + start + 4 * n) == kTailWord &&
            plain_frame(data + start, n)) {
            candidate_count_ = 0;
            candidate_repeats_ = 0;
            add_frame(start, n);
            start += 4 * n + 4;
            continue;
        }
        std::size_t p = find_tail(data, size, start);
        if (p == std::string_view::npos) break;
        const bool skipping = skip_partial_;
        if (accept_justfloat_candidate(data + start, p - start)) add_frame(start, accepted_count_);
        else if (!skipping)
            ++dropped_;
        start = p + 4;
    }
    flush();
    return start;
}

bool WaveParser::accept_justfloat_candidate(const std::uint8_t* data, std::size_t size) {
    if (skip_partial_) {
        skip_partial_ = false;
        return false;
    }
    if (size == 0 || size % 4 != 0) return false;
    const std::size_t n = size / 4;
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(read_le_float(data + 4 * i))) return false;
    }
    // A new channel count is taken only at its third frame in a row.
    if (accepted_count_ != 0 && accepted_count_ != n) {
        if (n != candidate_count_) {
            candidate_count_ = n;
            candidate_repeats_ = 1;
            return false;
        }
        ++candidate_repeats_;
        if (candidate_repeats_ < 3) return false;
    }
    accepted_count_ = n;
    candidate_count_ = 0;
    candidate_repeats_ = 0;
    return true;
}

std::size_t WaveParser::cut_firewater(const std::uint8_t* bytes, std::size_t size, FrameSink& out) {
    const char* data = reinterpret_cast<const char*>(bytes);
    std::size_t pos = 0;
    while (pos < size) {
        const void* hit = std::memchr(data + pos, '\n', size - pos);
        if (!hit) break;
        std::size_t nl = static_cast<const char*>(hit) - data;
        std::string_view line(data + pos, nl - pos);
        pos = nl + 1;
        if (skip_partial_) {
            skip_partial_ = false;
            continue;
        }
        line = trim_white_space(line);
        std::string_view list;
        if (!line.empty() && line.front() == '$') {
            list = line.substr(1);
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            list = trim_white_space(line.substr(colon + 1));
        } else {
            continue;
        }
        std::vector<double>& values = line_values_;
        values.clear();
        bool valid = true;
        for (;;) {
            auto comma = list.find(',');
            double v = read_number(list.substr(0, comma));
            if (std::isnan(v)) {
                valid = false;
                break;
            }
            values.push_back(v);
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
        if (valid) out.frame(values);
        else
            ++dropped_;
    }
    return pos;
}

std::size_t WaveParser::cut_json(const std::uint8_t* bytes, std::size_t size, FrameSink& out) {
    const char* data = reinterpret_cast<const char*>(bytes);
    const void* first_open = size > 0 ? std::memchr(data, '{', size) : nullptr;
    if (!first_open) return 0;
    // Object ends are found for the bytes from the first "{" on, in one pass.
    const std::size_t origin = static_cast<std::size_t>(static_cast<const char*>(first_open) - data);
    object_ends_.compute(std::string_view(data + origin, size - origin));
    std::size_t consumed = 0;
    std::size_t k = origin;
    while (k < size) {
        const void* hit = std::memchr(data + k, '{', size - k);
        if (!hit) break;
        k = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        const std::size_t end = object_ends_.end_of(k - origin);
        if (end != ObjectEnds::npos) {
            const std::size_t close = origin + end;
            if (json_reader_.read(std::string_view(data + k, close - k + 1))) {
                if (json_reader_.keyed()) out.keyed_frame(json_reader_.keys(), json_reader_.values());
                else out.frame(json_reader_.values());
            } else {
                ++dropped_;
            }
            k = consumed = close + 1;
        } else if (size - k < kJsonObjectGiveUp) {
            break;  // the object may still be arriving
        } else {
            k = consumed = k + 1;  // give this "{" up
        }
    }
    return consumed;
}

}  // namespace tidewire::wave
