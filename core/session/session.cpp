#include "core/session/session.h"

#include <algorithm>
#include <system_error>

#include "core/common/thread_name.h"
#include "core/session/receive_pipeline.h"
#include "core/transport/modem_lines.h"
#include "core/transport/open.h"

namespace tidewire::session {

namespace {

constexpr std::size_t kReadBufferSize = 65536;

CommandError io_error(std::string detail) { return {"error.serial.io", std::move(detail)}; }
CommandError closed_error() { return {"error.serial.closed", ""}; }

constexpr std::chrono::milliseconds kFirstReconnectDelay{250};
constexpr std::chrono::milliseconds kLongestReconnectDelay{5000};
constexpr std::chrono::milliseconds kStopCheckSpacing{10};

enum class Waited { Elapsed, Stopped, Disabled };

// Sleeps `delay` in short steps so that a close or switching reconnect off
// ends the wait at once.
Waited wait_for_retry(std::chrono::milliseconds delay, const std::atomic<bool>& stop,
                      const std::atomic<bool>& enabled) {
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;) {
        if (stop.load()) return Waited::Stopped;
        if (!enabled.load()) return Waited::Disabled;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return Waited::Elapsed;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, kStopCheckSpacing));
    }
}

}  // namespace

std::chrono::milliseconds reconnect_delay(std::uint32_t attempt) {
    if (attempt <= 1) return kFirstReconnectDelay;
    const std::uint32_t doublings = std::min<std::uint32_t>(attempt - 1, 5);
    return std::min(kFirstReconnectDelay * (1 << doublings), kLongestReconnectDelay);
}

Session::Session(EventSink& events, WaveFeed* wave, Opener opener, capture::Capture* capture)
    : events_(events), wave_(wave), opener_(std::move(opener)), capture_(capture) {}

void Session::emit(const std::string& name, Json payload) {
    try {
        events_.emit(name, std::move(payload));
    } catch (const std::exception&) {
    }
}

Session::~Session() { close(); }

Status Session::open(const std::string& address, const transport::SerialConfig& config) {
    if (wave_) wave_->reset_for_connection();
    auto pipeline = std::make_unique<ReceivePipeline>(events_, framing_, wave_);
    pipeline->attach_capture(capture_);
    if (Status checked = transport::check_serial_config(address, config); !checked.ok()) return checked;

    std::lock_guard operation(operation_mutex_);
    close_locked();

    auto opened = opener_(address, config);
    if (!opened.ok()) return opened.error();
    transport::TransportPtr link = std::move(opened).value();

    auto cloned = link->try_clone();
    if (!cloned.ok()) return io_error(cloned.error().detail);

    auto stop = std::make_shared<std::atomic<bool>>(false);
    // The slot is locked before the reader starts: a link that fails at once
    // makes the reader wait for its connection to be in the slot, so the loss
    // is reported instead of being taken for an old connection's.
    std::lock_guard slot(slot_mutex_);
    std::thread reader;
    try {
        reader = std::thread(&Session::read_loop, this, std::move(cloned).value(), stop, std::move(pipeline), address,
                             config);
    } catch (const std::system_error& e) {
        return io_error(e.code().message());
    }
    slot_.emplace(Connection{std::move(stop), std::move(link), std::move(reader), nullptr});
    return ok_status();
}

void Session::close() {
    std::lock_guard operation(operation_mutex_);
    close_locked();
}

void Session::close_locked() {
    std::optional<Connection> conn;
    {
        std::lock_guard slot(slot_mutex_);
        if (!slot_) return;
        conn.swap(slot_);
        conn->stop->store(true);
    }
    if (conn->auto_send) conn->auto_send->stop();
    // The reader leaves its loop within one read wait and flushes the open frame.
    if (conn->reader.joinable()) conn->reader.join();
    conn->link.reset();
}

void Session::read_loop(transport::TransportPtr reader, std::shared_ptr<std::atomic<bool>> stop,
                        std::unique_ptr<ReceivePipeline> pipeline, std::string address,
                        transport::SerialConfig config) {
    set_thread_name("serial-reader");
    std::vector<std::uint8_t> buffer(kReadBufferSize);

    while (reader) {
        std::optional<CommandError> failure;
        while (!stop->load() && !failure) {
            transport::ReadResult r = reader->read(buffer);
            switch (r.status) {
                case transport::ReadStatus::Data:
                    if (r.count > 0) {
                        const auto n = static_cast<std::ptrdiff_t>(std::min(r.count, buffer.size()));
                        pipeline->on_reader_event(
                            ReaderEvent::received(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n)));
                    } else {
                        pipeline->on_reader_event(ReaderEvent::idle());
                    }
                    break;
                case transport::ReadStatus::Timeout: pipeline->on_reader_event(ReaderEvent::idle()); break;
                case transport::ReadStatus::Interrupted: break;
                case transport::ReadStatus::End: failure = io_error("device closed"); break;
                case transport::ReadStatus::Failed: failure = io_error(r.error); break;
            }
        }
        pipeline->on_reader_event(ReaderEvent::stopped());
        reader.reset();

        if (!failure) return;
        // Report the loss only if this connection is still the current one and
        // nobody asked it to stop; a close or a new open ends it silently.
        std::unique_ptr<AutoSendRun> auto_send;
        bool retry = false;
        {
            std::lock_guard slot(slot_mutex_);
            if (!is_current(stop)) return;
            slot_->link.reset();
            // Its clone would keep the old device open, and a port that is
            // still open cannot be opened again.
            auto_send = std::move(slot_->auto_send);
            retry = reconnect_.load();
            if (!retry) stop->store(true);
            pipeline->on_reader_event(ReaderEvent::failed(std::move(*failure), !retry));
        }
        if (auto_send) auto_send->stop();
        if (!retry) return;
        reader = reconnect(stop, address, config);
    }
}

transport::TransportPtr Session::reconnect(const std::shared_ptr<std::atomic<bool>>& stop, const std::string& address,
                                           const transport::SerialConfig& config) {
    // The retries end one of three ways: the connection was closed (its
    // `serial:close` tells the interface the retries are over), reconnecting
    // was switched off (the connection is then lost, as without reconnecting),
    // or the address opened again.
    auto give_up = [&] {
        std::lock_guard slot(slot_mutex_);
        if (is_current(stop)) stop->store(true);
        emit("serial:close", nullptr);
    };
    for (std::uint32_t attempt = 1;; attempt = attempt == UINT32_MAX ? attempt : attempt + 1) {
        const auto delay = reconnect_delay(attempt);
        if (stop->load() || !reconnect_.load()) break;
        Json payload = Json::object();
        payload["attempt"] = attempt;
        payload["delayMs"] = delay.count();
        emit("serial:reconnecting", std::move(payload));
        if (wait_for_retry(delay, *stop, reconnect_) != Waited::Elapsed) break;

        auto opened = opener_(address, config);
        if (!opened.ok()) continue;
        transport::TransportPtr link = std::move(opened).value();
        auto cloned = link->try_clone();
        if (!cloned.ok()) continue;
        // The device may have come back with another firmware or protocol.
        if (wave_) wave_->reset_for_connection();

        std::lock_guard slot(slot_mutex_);
        if (!is_current(stop)) break;  // closed while opening: the new link is dropped
        slot_->link = std::move(link);
        Json reconnected = Json::object();
        reconnected["path"] = address;
        emit("serial:reconnected", std::move(reconnected));
        return std::move(cloned).value();
    }
    give_up();
    return nullptr;
}

Status Session::write(std::span<const std::uint8_t> bytes) {
    std::lock_guard slot(slot_mutex_);
    if (!slot_ || !slot_->link) return closed_error();
    Status written = slot_->link->write_all(bytes);
    if (!written.ok()) return io_error(written.error().detail);
    return ok_status();
}

Status Session::set(std::optional<bool> dtr, std::optional<bool> rts, std::optional<bool> brk) {
    std::lock_guard slot(slot_mutex_);
    if (!slot_ || !slot_->link) return ok_status();
    Status applied = transport::apply_line_levels(slot_->link->serial_control(), {dtr, rts, brk});
    if (!applied.ok()) return io_error(applied.error().detail);
    return ok_status();
}

transport::ModemLines Session::get() {
    std::lock_guard slot(slot_mutex_);
    if (!slot_ || !slot_->link) return {};
    return transport::read_modem_lines(slot_->link->serial_control());
}

Status Session::auto_start(std::vector<std::uint8_t> data, std::uint64_t interval_ms, std::uint64_t id) {
    if (data.empty()) return io_error("empty data");

    std::lock_guard operation(operation_mutex_);
    std::unique_ptr<AutoSendRun> previous;
    {
        std::lock_guard slot(slot_mutex_);
        if (slot_) previous = std::move(slot_->auto_send);
    }
    // The old run's final report is emitted by its own thread before it ends.
    if (previous) previous->stop();

    std::lock_guard slot(slot_mutex_);
    if (!slot_ || !slot_->link) return closed_error();
    auto clone = slot_->link->try_clone();
    if (!clone.ok()) return io_error(clone.error().detail);

    const auto interval = std::chrono::milliseconds(
        std::clamp<std::uint64_t>(interval_ms, 1, static_cast<std::uint64_t>(kMaxAutoSendInterval.count())));
    auto run = AutoSendRun::start(std::move(clone).value(), std::move(data), interval, id, events_);
    if (!run.ok()) return run.error();
    slot_->auto_send = std::move(run).value();
    return ok_status();
}

void Session::auto_stop() {
    std::lock_guard operation(operation_mutex_);
    std::unique_ptr<AutoSendRun> run;
    {
        std::lock_guard slot(slot_mutex_);
        if (slot_) run = std::move(slot_->auto_send);
    }
    if (run) run->stop();
}

bool Session::has_connection() {
    std::lock_guard slot(slot_mutex_);
    return slot_.has_value();
}

}  // namespace tidewire::session
