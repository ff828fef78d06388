/*
 * Sends the same bytes over a link again and again on a thread of its own, until it is told to
 * stop or a write fails. Send times follow the monotonic clock, while reports carry wall-clock
 * time. Each report counts only what was sent since the one before, and a last one marks the run
 * as stopped, with the error if a write failed.
 */
#include "core/session/auto_send.h"

#include <time.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "core/common/thread_name.h"

namespace tidewire::session {

namespace {

using Nanos = std::int64_t;

// Setting the system clock does not move this time, so it cannot disturb the send schedule.
Nanos monotonic_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Nanos>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Sleeps until the absolute monotonic time `until` (a signal may end it early;
// the caller's loop just waits again).
void sleep_until(Nanos until) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(until / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(until % 1'000'000'000);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

std::uint64_t unix_millis(std::chrono::system_clock::time_point t) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

// An exception leaving the thread's function would terminate the program, so it is caught here.
void emit_quietly(EventSink& events, Json payload) {
    try {
        events.emit("serial:auto", std::move(payload));
    } catch (const std::exception&) {
        // The interface has gone; the run goes on regardless.
    }
}

void run_auto_send(std::atomic<bool>& stop, transport::TransportPtr link, std::vector<std::uint8_t> data,
                   std::chrono::milliseconds interval, std::uint64_t id, EventSink& events) {
    set_thread_name("serial-auto");
    const Nanos step = std::chrono::duration_cast<std::chrono::nanoseconds>(interval).count();
    const Nanos spacing = std::chrono::duration_cast<std::chrono::nanoseconds>(kReportSpacing).count();
    const Nanos longest = std::chrono::duration_cast<std::chrono::nanoseconds>(kLongestWait).count();
    const bool report_each_send = interval >= kReportSpacing;

    Nanos now = monotonic_now();
    Nanos deadline = now;
    Nanos last_report = now;
    std::uint64_t sends = 0, bytes = 0;
    std::chrono::system_clock::time_point window_start{};
    std::optional<CommandError> failure;

    while (!stop.load()) {
        // Taken before the write: a report's time is when its first send began.
        const auto t = std::chrono::system_clock::now();
        Status written = link->write_all(data);
        if (!written.ok()) {
            // The failed send is not counted. The link's own error code is replaced, its detail
            // kept.
            failure = CommandError("error.serial.io", written.error().detail);
            break;
        }
        if (sends == 0) window_start = t;
        ++sends;
        bytes += data.size();
        now = monotonic_now();
        // At a 10 ms interval with quick writes, the sends at 0 to 50 ms make up the first report,
        // six in all.
        if (report_each_send || now - last_report >= spacing) {
            emit_quietly(events, auto_send_report(id, sends, bytes, unix_millis(window_start), false, nullptr));
            last_report = now;
            sends = bytes = 0;
        }
        // A run that fell behind continues at once; missed sends are not caught up.
        deadline = std::max(deadline + step, now);
        while (!stop.load() && (now = monotonic_now()) < deadline) sleep_until(std::min(deadline, now + longest));
    }
    // Sends since the last report still have to be told; the closing report itself counts none.
    if (sends > 0)
        emit_quietly(events, auto_send_report(id, sends, bytes, unix_millis(window_start), false, nullptr));
    emit_quietly(events, auto_send_report(id, 0, 0, 0, true, failure ? &*failure : nullptr));
}

}  // namespace

Json auto_send_report(std::uint64_t id, std::uint64_t sends, std::uint64_t bytes, std::uint64_t at_ms,
                      bool stopped, const CommandError* error) {
    Json out = Json::object();
    out["id"] = id;
    out["sends"] = sends;
    out["bytes"] = bytes;
    out["at"] = at_ms;
    out["stopped"] = stopped;
    out["error"] = error ? error->to_json() : Json(nullptr);
    return out;
}

Result<std::unique_ptr<AutoSendRun>> AutoSendRun::start(transport::TransportPtr link,
                                                         std::vector<std::uint8_t> data,
                                                         std::chrono::milliseconds interval, std::uint64_t id,
                                                         EventSink& events) {
    auto run = std::make_unique<AutoSendRun>(Private{});
    // With a step of 0 the deadline would never lie ahead, and the loop would send without pause.
    interval = std::max(interval, std::chrono::milliseconds(1));
    try {
        // The thread refers to the run's stop flag, which stays put on the heap when the pointer
        // moves and outlives the thread because the destructor joins. The event sink must outlive
        // the run too.
        run->thread_ = std::thread(run_auto_send, std::ref(run->stop_), std::move(link), std::move(data),
                                   interval, id, std::ref(events));
    } catch (const std::system_error& e) {
        return CommandError("error.serial.io", e.code().message());
    }
    return run;
}

AutoSendRun::~AutoSendRun() { stop(); }

// A later call, such as the destructor's after an explicit stop, finds nothing left to join.
void AutoSendRun::stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

}  // namespace tidewire::session
