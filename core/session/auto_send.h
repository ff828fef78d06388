// One auto-send run: the "serial-auto" thread writes the same bytes through its
// own clone of the link at a fixed interval and reports progress as
// `serial:auto` events, compressed to one report per 50 ms for fast intervals.
//
// The thread takes no session lock; its stop flag is the only state it shares.
// Destroying the run stops it and waits for the thread (at most one 50 ms wait).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "core/common/event_sink.h"
#include "core/common/result.h"
#include "core/transport/transport.h"

namespace tidewire::session {

inline constexpr std::chrono::milliseconds kReportSpacing{50};
inline constexpr std::chrono::milliseconds kLongestWait{50};

class AutoSendRun {
public:
    // Starts the thread; an interval below 1 ms counts as 1 ms. Fails with
    // `error.serial.io` when the thread cannot be started.
    static Result<std::unique_ptr<AutoSendRun>> start(transport::TransportPtr link,
                                                      std::vector<std::uint8_t> data,
                                                      std::chrono::milliseconds interval, std::uint64_t id,
                                                      EventSink& events);
    ~AutoSendRun();
    AutoSendRun(const AutoSendRun&) = delete;
    AutoSendRun& operator=(const AutoSendRun&) = delete;

    // Asks the thread to end and waits for it; its final report is emitted first.
    void stop();

private:
    struct Private {
        explicit Private() = default;
    };

public:
    explicit AutoSendRun(Private) {}

private:

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The `serial:auto` payload: id, sends, bytes, at, stopped, error.
Json auto_send_report(std::uint64_t id, std::uint64_t sends, std::uint64_t bytes, std::uint64_t at_ms,
                      bool stopped, const CommandError* error);

}  // namespace tidewire::session
