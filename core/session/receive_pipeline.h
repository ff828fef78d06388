// The receive path of one session: what the reader thread hands over (bytes,
// idle reads, its end, a link failure) becomes `serial:data`, `wave:changed`,
// `serial:error` and `serial:close` events. A running capture gets every
// received chunk (raw) or every frame (text) before the events are built, so
// it holds what a slow display skips.
//
// Threads: only the session's reader thread calls `on_reader_event`. Locks, in
// this order: framer, batch, then briefly the framing configuration, the wave
// feed (its own lock), the capture's queue lock and the wave-notice state.
// Events are emitted from the reader thread; the sink must not block. The
// `serial:data` texts are written on demand, each form (the default JSON
// form, the compact one) at most once per batch whatever the number of
// pages, into buffers kept across batches, and not at all while no page
// listens.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/capture/capture.h"
#include "core/common/command_error.h"
#include "core/common/event_sink.h"
#include "core/common/text_buffer.h"
#include "core/session/framer.h"
#include "core/session/framing_config.h"
#include "core/session/receive_batch.h"
#include "core/session/wave_feed.h"

namespace tidewire::session {

struct ReaderEvent {
    enum class Kind { Data, Idle, Stopped, Failed };
    Kind kind = Kind::Idle;
    std::vector<std::uint8_t> data;  // Data: the received bytes (not empty)
    CommandError error;              // Failed: why the link was lost
    bool closing = true;             // Failed: `serial:close` follows (false while reconnecting)

    static ReaderEvent received(std::vector<std::uint8_t> bytes) { return {Kind::Data, std::move(bytes), {}}; }
    static ReaderEvent idle() { return {Kind::Idle, {}, {}}; }
    static ReaderEvent stopped() { return {Kind::Stopped, {}, {}}; }
    static ReaderEvent failed(CommandError error, bool closing = true) {
        return {Kind::Failed, {}, std::move(error), closing};
    }
};

// Spacing of `serial:data` events during steady traffic, and of `wave:changed`.
inline constexpr std::chrono::milliseconds kDataFlushSpacing{16};
inline constexpr std::chrono::milliseconds kWaveNoticeSpacing{33};
// Memory the `serial:data` text buffer keeps between batches.
inline constexpr std::size_t kKeptTextCapacity = 8u << 20;

class ReceivePipeline {
public:
    using Clock = std::chrono::steady_clock;

    ReceivePipeline(EventSink& events, const FramingConfig& config, WaveFeed* wave,
                    Clock::time_point created = Clock::now(),
                    std::atomic<std::uint64_t>& frame_ids = process_frame_ids());

    // Set before the reader starts; may be null.
    void attach_capture(capture::Capture* capture) { capture_ = capture; }

    void on_reader_event(ReaderEvent event) { on_reader_event(std::move(event), Clock::now()); }
    void on_reader_event(ReaderEvent event, Clock::time_point now);

private:
    void adopt_configuration();
    void push(ReceiveItems items);
    void emit_data(const ReceiveItems& items);
    void emit(const std::string& name, Json payload);

    EventSink& events_;
    const FramingConfig& config_;
    WaveFeed* wave_;
    capture::Capture* capture_ = nullptr;

    std::mutex framer_mutex_;
    Framer framer_;
    std::mutex batch_mutex_;
    ReceiveBatch batch_;
    // The `serial:data` texts, reused from batch to batch (under the batch lock).
    TextBuffer json_text_;
    TextBuffer compact_items_;
    TextBuffer compact_bytes_;
    std::mutex notice_mutex_;
    Clock::time_point last_notice_;
    std::atomic<bool> wave_dirty_{false};
};

}  // namespace tidewire::session
