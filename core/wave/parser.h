// WaveParser: finds waveform frames in the received byte stream. Knows three
// device protocols (JustFloat, JSON, FireWater) and can detect which one a
// device speaks ("auto"). Works incrementally: it keeps only the bytes not yet
// cut into frames, bounded by per-protocol limits.
//
// Not thread-safe by itself: it lives inside the WaveStore, behind its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/wave/frame.h"
#include "core/wave/frame_sink.h"
#include "core/wave/json_frame.h"
#include "core/wave/object_ends.h"

namespace tidewire::wave {

enum class Protocol { Auto, FireWater, Json, JustFloat };

// "auto", "firewater", "json", "justfloat" (exact, case-sensitive).
std::optional<Protocol> protocol_from_text(std::string_view text);
std::string_view protocol_text(Protocol protocol);

// Bytes a buffer may keep between feeds.
inline constexpr std::size_t kDetectBufferLimit = 1048576;
inline constexpr std::size_t kJustFloatBufferLimit = 1048576;
inline constexpr std::size_t kJsonBufferLimit = 65536;
inline constexpr std::size_t kFireWaterBufferLimit = 16384;
// An unterminated JSON object this long (from its "{") is given up.
inline constexpr std::size_t kJsonObjectGiveUp = 4097;
// Auto detection looks at this many leading bytes for text and "{".
inline constexpr std::size_t kDetectTextWindow = 1024;

class WaveParser {
public:
    explicit WaveParser(Protocol mode = Protocol::Auto) : mode_(mode) {}

    Protocol mode() const { return mode_; }
    std::optional<Protocol> detected() const { return detected_; }

    // A new connection: forget detection and buffered bytes, and drop the
    // first JustFloat frame or FireWater line (it is likely cut off).
    void reset_for_connection();

    // Appends one received chunk; hands the complete frames it yields to
    // `sink`, in stream order.
    void feed(std::span<const std::uint8_t> chunk, FrameSink& sink);

    // The same, appending the frames to `out`.
    void feed(std::span<const std::uint8_t> chunk, std::vector<WaveFrame>& out);

    // Frames seen but not handed on since the last call: JustFloat frames
    // with a bad length, a non-finite value or an unconfirmed channel count,
    // FireWater lines with a number that does not read, JSON objects that give
    // no frame, and buffered bytes given up at a buffer limit (one each). The
    // partial frame skipped after a connection opens is not counted.
    std::uint64_t take_dropped() {
        const std::uint64_t n = dropped_;
        dropped_ = 0;
        return n;
    }

    std::size_t detect_buffer_size() const { return detect_.size(); }
    std::size_t parse_buffer_size() const { return parse_.size(); }

private:
    Protocol effective() const;
    void detect(std::size_t chunk_size);
    void note_detect_bytes(std::size_t from);
    // The effective protocol's limit on bytes kept between feeds.
    std::size_t limit() const;
    // Cut frames from `size` bytes at `data`; each answers how many leading
    // bytes it consumed.
    std::size_t cut(const std::uint8_t* data, std::size_t size, FrameSink& sink);
    std::size_t cut_justfloat(const std::uint8_t* data, std::size_t size, FrameSink& sink);
    std::size_t cut_firewater(const std::uint8_t* data, std::size_t size, FrameSink& sink);
    std::size_t cut_json(const std::uint8_t* data, std::size_t size, FrameSink& sink);
    // Applies the candidate rules; true when the candidate is an accepted frame.
    bool accept_justfloat_candidate(const std::uint8_t* data, std::size_t size);

    Protocol mode_;
    std::vector<std::uint8_t> detect_;
    std::vector<std::uint8_t> parse_;
    std::optional<Protocol> detected_;
    // Whether the detect buffer holds a "}" / a line feed anywhere.
    bool detect_has_close_brace_ = false;
    bool detect_has_line_feed_ = false;
    std::size_t accepted_count_ = 0;
    std::size_t candidate_count_ = 0;
    std::uint8_t candidate_repeats_ = 0;
    bool skip_partial_ = false;
    std::uint64_t dropped_ = 0;
    ObjectEnds object_ends_;  // scratch space of the JSON cutter
    JsonFrameReader json_reader_;  // likewise, reused for every object
    std::vector<double> line_values_;  // scratch space of the FireWater cutter
};

}  // namespace tidewire::wave
