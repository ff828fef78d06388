// Cuts received bytes into frames by a `FrameRule` or by silence and describes
// the result as `ReceiveItem`s: complete frames, pieces of the open frame and
// end markers.
//
// Not thread-safe: the session's reader drives it under the framer lock.
// Work per byte is constant (16-byte window and head buffer); runs of bytes
// that cannot end or start a frame are copied in bulk.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/session/frame_ids.h"
#include "core/session/frame_rule.h"
#include "core/session/receive_item.h"

namespace tidewire::session {

class Framer {
public:
    using Clock = std::chrono::steady_clock;

    // `ids` is the counter new frames take their id from.
    explicit Framer(std::atomic<std::uint64_t>& ids = process_frame_ids());

    const FrameRule& rule() const { return rule_; }
    std::chrono::milliseconds timeout() const { return timeout_; }
    std::uint64_t generation() const { return generation_; }

    // Adopting a new rule while a frame is open is the caller's business:
    // flush first, then set the new values.
    void set_rule(FrameRule rule, std::chrono::milliseconds timeout);
    void set_generation(std::uint64_t generation) { generation_ = generation; }

    ReceiveItems feed(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // The same; with the "timeout" rule the chunk itself becomes the item's data.
    ReceiveItems feed(std::vector<std::uint8_t>&& bytes, Clock::time_point now);
    // Ends the open frame (idle) when no byte came for the timeout.
    ReceiveItems idle_check(Clock::time_point now);
    // Ends the open frame (idle), resolving held head bytes first.
    ReceiveItems flush();

    bool frame_open() const { return open_; }

private:
    void idle_check_into(ReceiveItems& out, Clock::time_point now);
    void flush_into(ReceiveItems& out);

    void open_frame();
    void append(const std::uint8_t* p, std::size_t n) { chunk_.insert(chunk_.end(), p, p + n); }
    std::size_t total() const { return emitted_ + chunk_.size(); }

    // The rule step on each of `n` bytes, in order.
    void rule_run(const std::uint8_t* p, std::size_t n, ReceiveItems& out);
    void fixed_run(const std::uint8_t* p, std::size_t n, ReceiveItems& out);
    void length_run(const std::uint8_t* p, std::size_t n, ReceiveItems& out);
    void tail_run(const std::uint8_t* p, std::size_t n, ReceiveItems& out);
    void head_run(const std::uint8_t* p, std::size_t n, ReceiveItems& out);
    void head_byte(std::uint8_t b, ReceiveItems& out);

    void finish(bool idle, ReceiveItems& out);
    // A frame that lies wholly in the caller's bytes (no frame open before it):
    // its bytes go straight into the output, without the working chunk.
    void whole_frame(const std::uint8_t* p, std::size_t len, std::size_t reserve, ReceiveItems& out);
    void produce_partial(ReceiveItems& out);

    std::atomic<std::uint64_t>& ids_;
    FrameRule rule_;
    std::chrono::milliseconds timeout_{100};
    std::uint64_t generation_ = 0;

    bool open_ = false;
    std::uint64_t frame_id_ = 0;
    Clock::time_point last_byte_{};
    Clock::time_point now_{};  // time of the call in progress
    std::size_t emitted_ = 0;

    std::array<std::uint8_t, kMaxDelimiter> window_{};
    std::size_t window_len_ = 0;
    std::optional<std::uint64_t> expected_;
    std::array<std::uint8_t, kMaxDelimiter + 1> held_{};  // head buffer
    std::size_t held_len_ = 0;

    std::vector<std::uint8_t> chunk_;  // bytes of the open frame not yet sent out
};

}  // namespace tidewire::session
