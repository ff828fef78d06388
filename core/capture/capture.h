// Capture to file: every received byte, in order, written to a file while a
// capture runs, either raw or as timestamped text lines (one per frame). It
// spans reconnects and new connections until it is stopped.
//
// Threads: the session's reader threads hand data over (`on_bytes`, `on_frames`,
// `on_partial`, `on_frame_end`); they only copy it into the pending queue under
// the capture's lock, a leaf lock. Command jobs call start, stop and status;
// start and stop take a control lock first, so they never overlap.
// The file is written by the capture's own "capture-writer" thread, at least
// once a second and on stop; a write failure ends the capture with the event
// `capture:error` {"detail"}, emitted from that thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/capture/text_lines.h"
#include "core/common/event_sink.h"
#include "core/common/result.h"

namespace tidewire::capture {

enum class Format { Raw, Text };

// Data a capture may hold before the file takes it; beyond this the disk is
// not keeping up and the capture ends with an error instead of losing bytes
// silently or growing without bound.
inline constexpr std::size_t kMaxPending = 256u << 20;

struct CaptureState {
    bool active = false;
    std::optional<std::string> path;  // the current or last capture's file
    std::uint64_t bytes = 0;          // bytes written to that file
};

class Capture {
public:
    explicit Capture(EventSink& events);
    ~Capture();  // stops a running capture
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Stops a running capture, then creates (or replaces) `path` and starts
    // writing into it. `error.capture` with the system's text when the file
    // cannot be created.
    Status start(const std::filesystem::path& path, Format format);
    // Ends the capture after writing everything handed over so far.
    CaptureState stop();
    CaptureState status();

    // Reader side. Cheap when no capture runs.
    bool active() const { return active_.load(std::memory_order_acquire); }
    bool wants_frames() const { return active() && text_.load(std::memory_order_acquire); }
    void on_bytes(std::span<const std::uint8_t> bytes);
    void on_frames(std::span<const std::uint8_t> data, std::span<const std::uint32_t> lengths);
    void on_partial(std::span<const std::uint8_t> data);
    void on_frame_end();

private:
    struct Piece {
        enum class Kind { Frames, Partial, End } kind;
        WallClock::time_point at;
        std::vector<std::uint8_t> data;
        std::vector<std::uint32_t> lengths;
    };
    struct Pending {
        std::vector<std::uint8_t> raw;
        std::vector<Piece> pieces;
        std::size_t size = 0;
    };

    void enqueue(Piece piece);
    void write_loop(int fd, std::filesystem::path path, Format format);
    void join_writer();
    CaptureState stop_locked();  // control lock held

    EventSink& events_;
    std::atomic<bool> active_{false};
    std::atomic<bool> text_{false};
    std::atomic<std::uint64_t> written_{0};

    std::mutex control_;  // serialises start and stop (two pages may ask at once)
    std::mutex mutex_;    // guards everything below
    std::condition_variable wake_;
    Pending pending_;
    bool stopping_ = false;
    bool overflowed_ = false;
    std::optional<std::string> path_;
    std::thread writer_;
};

}  // namespace tidewire::capture
