// Checks what the benchmark receives: pulls the bytes out of `serial:data`
// event texts without building a JSON tree, and follows the sequence numbers
// of the simulator's frames (`tidewire-sim --seq`) to count lost frames.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tidewire::bench {

// Appends the bytes of every item's "data" array of one `serial:data` event
// message to `out`. Returns false when the text is not such an event (the
// caller then parses it properly).
bool append_serial_data(std::string_view message, std::string& out);
// The same for a data message of the compact form (4-byte header length, the
// JSON header, the items' bytes): appends the bytes after the header.
bool append_compact_data(std::string_view message, std::string& out);
// The JSON header of a compact data message (empty when malformed).
std::string_view compact_header(std::string_view message);

// Follows a byte stream of JustFloat frames (first float = sequence number) or
// FireWater lines ("ch:SEQ,..."); the stream may start in the middle of a frame.
class SequenceChecker {
public:
    enum class Kind { JustFloat, FireWater };
    SequenceChecker(Kind kind, unsigned values_per_frame);  // values including the sequence number

    void feed(std::string_view bytes);

    std::uint64_t frames() const { return frames_; }        // well-formed frames seen
    std::uint64_t lost() const { return lost_; }            // frames missing between them
    std::uint64_t malformed() const { return malformed_; }  // frames of the wrong shape

private:
    void frame(std::string_view body);
    void check_sequence(std::uint64_t seq);

    Kind kind_;
    unsigned values_;
    std::string pending_;
    bool synced_ = false;  // the first (possibly partial) frame was skipped
    bool have_last_ = false;
    std::uint64_t last_ = 0;
    std::uint64_t frames_ = 0, lost_ = 0, malformed_ = 0;
};

}  // namespace tidewire::bench
