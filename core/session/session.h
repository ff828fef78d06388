// The application-wide session: the one open connection, its "serial-reader"
// thread and receive pipeline, writes, modem lines, auto-send, and the receive
// framing configuration.
//
// Threads: pooled command jobs call open, close, write, set, get, auto_start
// and auto_stop; the inline framing command calls configure_framing; each
// connection's reader thread and auto-send thread run inside. Lock order: the
// operation lock (open, close, auto-send start/stop) before the slot lock;
// write, set and get take only the slot lock. Threads are joined without the
// slot lock held, so a reader reporting a lost link can always finish.
//
// Auto-reconnect: when enabled and a link fails by itself, the reader thread
// reports `serial:error`, then retries the same address with the same settings
// (`serial:reconnecting` before each try, 250 ms doubling to 5 s apart) until
// it opens (`serial:reconnected`), reconnecting is switched off, or the
// connection is closed (`serial:close`). While it retries, the connection stays
// in the slot without a link; a close interrupts the wait at once, but not an
// open in progress (a TCP client waits up to 3 s).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/capture/capture.h"
#include "core/common/event_sink.h"
#include "core/common/result.h"
#include "core/session/auto_send.h"
#include "core/session/framing_config.h"
#include "core/session/wave_feed.h"
#include "core/transport/transport.h"

namespace tidewire::session {

class ReceivePipeline;

// Opens a link for a connection address (the transports' address dispatch).
using Opener = std::function<Result<transport::TransportPtr>(const std::string& address,
                                                             const transport::SerialConfig& config)>;

// Longest auto-send interval honoured; longer ones are treated as this.
inline constexpr std::chrono::milliseconds kMaxAutoSendInterval = std::chrono::hours(24 * 365);

// Wait before reconnect try `attempt` (1, 2, ...): 250 ms doubling, at most 5 s.
std::chrono::milliseconds reconnect_delay(std::uint32_t attempt);

class Session {
public:
    // `wave` and `capture` may be null (nothing attached).
    Session(EventSink& events, WaveFeed* wave, Opener opener, capture::Capture* capture = nullptr);
    ~Session();  // closes the connection
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Closes any open connection, then opens `address`. Fails with
    // `error.serial.config` (before touching the open connection) when the
    // settings or the address are unusable, else with the opener's error.
    Status open(const std::string& address, const transport::SerialConfig& config);
    // Ends the connection: stops auto-send and the reader (whose last
    // `serial:data` comes first) and closes the link. No error or close event.
    void close();
    Status write(std::span<const std::uint8_t> bytes);
    // Modem control of a serial port; does nothing on other links or without one.
    Status set(std::optional<bool> dtr, std::optional<bool> rts, std::optional<bool> brk);
    transport::ModemLines get();

    Status configure_framing(std::uint64_t timeout_ms, FrameRule rule, std::uint64_t generation) {
        return framing_.configure(timeout_ms, std::move(rule), generation);
    }
    const FramingConfig& framing() const { return framing_; }

    Status auto_start(std::vector<std::uint8_t> data, std::uint64_t interval_ms, std::uint64_t id);
    void auto_stop();

    // True while a connection is in the slot (open, reconnecting, or lost until closed).
    bool has_connection();

    // Off: a failed link ends with `serial:error` and `serial:close`. Switching
    // it off during the retries ends them the same way.
    void set_reconnect(bool enabled) { reconnect_.store(enabled); }
    bool reconnect_enabled() const { return reconnect_.load(); }

private:
    struct Connection {
        std::shared_ptr<std::atomic<bool>> stop;
        transport::TransportPtr link;  // empty once the reader reported the link lost
        std::thread reader;
        std::unique_ptr<AutoSendRun> auto_send;
    };

    void close_locked();  // operation lock held
    void read_loop(transport::TransportPtr reader, std::shared_ptr<std::atomic<bool>> stop,
                   std::unique_ptr<ReceivePipeline> pipeline, std::string address, transport::SerialConfig config);
    // Reader thread: retries until the address opens again (the new reader
    // handle, its link stored in the slot) or the retries end (null).
    transport::TransportPtr reconnect(const std::shared_ptr<std::atomic<bool>>& stop, const std::string& address,
                                      const transport::SerialConfig& config);
    bool is_current(const std::shared_ptr<std::atomic<bool>>& stop) const {  // slot lock held
        return slot_ && slot_->stop == stop && !stop->load();
    }
    void emit(const std::string& name, Json payload);

    EventSink& events_;
    WaveFeed* wave_;
    Opener opener_;
    capture::Capture* capture_;
    FramingConfig framing_;
    std::atomic<bool> reconnect_{false};

    std::mutex operation_mutex_;
    std::mutex slot_mutex_;
    std::optional<Connection> slot_;
};

}  // namespace tidewire::session
