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
    } else {
        parse_.insert(parse_.end(), chunk.begin(), chunk.end());
    }
    cut(out);
}

void WaveParser::cut(std::vector<WaveFrame>& out) {
    std::size_t limit = kFireWaterBufferLimit;
    switch (effective()) {
        case Protocol::JustFloat:
            cut_justfloat(out);
            limit = kJustFloatBufferLimit;
            break;
        case Protocol::Json:
            cut_json(out);
            limit = kJsonBufferLimit;
            break;
        default:
            cut_firewater(out);
            break;
    }
    if (parse_.size() > limit) parse_.clear();
}

void WaveParser::cut_justfloat(std::vector<WaveFrame>& out) {
    const std::uint8_t* data = parse_.data();
    const std::size_t size = parse_.size();
    std::size_t start = 0;
    for (;;) {
        std::size_t p = find_tail(data, size, start);
        if (p == std::string_view::npos) break;
        handle_justfloat_candidate(data + start, p - start, out);
        start = p + 4;
    }
    drop_front(parse_, start);
}

void WaveParser::handle_justfloat_candidate(const std::uint8_t* data, std::size_t size,
                                            std::vector<WaveFrame>& out) {
    if (skip_partial_) {
        skip_partial_ = false;
        return;
    }
    if (size == 0 || size % 4 != 0) return;
    const std::size_t n = size / 4;
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        float f = read_le_float(data + 4 * i);
        if (!std::isfinite(f)) return;
        values[i] = f;
    }
    // A new channel count is taken only at its third frame in a row.
    if (accepted_count_ != 0 && accepted_count_ != n) {
        if (n != candidate_count_) {
            candidate_count_ = n;
            candidate_repeats_ = 1;
            return;
        }
        ++candidate_repeats_;
        if (candidate_repeats_ < 3) return;
    }
    accepted_count_ = n;
    candidate_count_ = 0;
    candidate_repeats_ = 0;
    out.push_back(WaveFrame{std::move(values), std::nullopt});
}

void WaveParser::cut_firewater(std::vector<WaveFrame>& out) {
    const char* data = reinterpret_cast<const char*>(parse_.data());
    const std::size_t size = parse_.size();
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
        WaveFrame frame;
        frame.values.reserve(static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1);
        bool valid = true;
        for (;;) {
            auto comma = list.find(',');
            double v = read_number(list.substr(0, comma));
            if (std::isnan(v)) {
                valid = false;
                break;
            }
            frame.values.push_back(v);
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
        if (valid) out.push_back(std::move(frame));
    }
    drop_front(parse_, pos);
}

void WaveParser::cut_json(std::vector<WaveFrame>& out) {
    const char* data = reinterpret_cast<const char*>(parse_.data());
    const std::size_t size = parse_.size();
    const void* first_open = size > 0 ? std::memchr(data, '{', size) : nullptr;
    if (!first_open) return;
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
            if (auto frame = frame_from_json_text(std::string_view(data + k, close - k + 1))) {
                out.push_back(std::move(*frame));
            }
            k = consumed = close + 1;
        } else if (size - k < kJsonObjectGiveUp) {
            break;  // the object may still be arriving
        } else {
            k = consumed = k + 1;  // give this "{" up
        }
    }
    drop_front(parse_, consumed);
}

}  // namespace tidewire::wave
