// An in-memory link for session tests: the test pushes incoming bytes, ends or
// breaks the link, and inspects what was written. Every clone shares one state.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/transport/transport.h"

namespace tidewire::session::testing {

// Notes accepted line changes as text under its own mutex, since these calls do not take the mutex
// of the link state that holds it.
class FakeSerialControl : public transport::SerialControl {
public:
    Status set_dtr(bool level) override { return record("dtr", level); }
    Status set_rts(bool level) override { return record("rts", level); }
    Status set_break(bool on) override { return record("brk", on); }
    Result<transport::ModemLines> modem_lines() override {
        // The answer is fixed and does not follow set_dtr or set_rts; the third line is left
        // without a value, so callers meet that case too.
        return transport::ModemLines{true, false, std::nullopt, true};
    }

    std::mutex mutex;
    std::vector<std::string> calls;  // "dtr=1", ...
    // Compared with "dtr", "rts" and "brk"; left empty it matches none of them, so every change
    // succeeds.
    std::string fail_on;             // a line name whose change fails

private:
    Status record(const std::string& line, bool value) {
        std::lock_guard lock(mutex);
        // A refused change returns before the push, so calls lists just the changes that
        // succeeded.
        if (line == fail_on) return CommandError("error.serial.io", "line refused");
        calls.push_back(line + "=" + (value ? "1" : "0"));
        return ok_status();
    }
};

struct FakeLinkState {
    std::mutex mutex;
    std::condition_variable cv;
    // Chunks stay apart: one read takes bytes from one chunk, so a test decides where the reads
    // split.
    std::deque<std::vector<std::uint8_t>> incoming;
    bool ended = false;
    std::string read_error;   // non-empty: reads fail with it
    std::string write_error;  // non-empty: writes fail with it
    std::optional<std::string> clone_error;
    std::vector<std::uint8_t> written;
    std::vector<std::chrono::steady_clock::time_point> write_times;
    int handles = 0;       // live handles on the link
    bool serial = false;   // offers modem control
    FakeSerialControl control;

    void push(std::vector<std::uint8_t> bytes) {
        std::lock_guard lock(mutex);
        incoming.push_back(std::move(bytes));
        cv.notify_all();
    }
    // Ending does not drop queued chunks; readers get those first and see the end once the queue
    // is empty.
    void end() {
        std::lock_guard lock(mutex);
        ended = true;
        cv.notify_all();
    }
    void fail_reads(std::string text) {
        std::lock_guard lock(mutex);
        read_error = std::move(text);
        cv.notify_all();
    }
    std::size_t writes() {
        std::lock_guard lock(mutex);
        return write_times.size();
    }
    std::vector<std::uint8_t> written_bytes() {
        std::lock_guard lock(mutex);
        return written;
    }
    int live_handles() {
        std::lock_guard lock(mutex);
        return handles;
    }
};

class FakeLink : public transport::Transport {
public:
    explicit FakeLink(std::shared_ptr<FakeLinkState> state) : state_(std::move(state)) {
        std::lock_guard lock(state_->mutex);
        ++state_->handles;
    }
    ~FakeLink() override {
        std::lock_guard lock(state_->mutex);
        --state_->handles;
    }

    transport::ReadResult read(std::span<std::uint8_t> buffer) override {
        std::unique_lock lock(state_->mutex);
        // Waiting releases the mutex, so the test can push meanwhile. After 20 ms with nothing to
        // report the read returns Timeout, so a reading loop is not stuck here.
        state_->cv.wait_for(lock, std::chrono::milliseconds(20), [&] {
            return !state_->incoming.empty() || state_->ended || !state_->read_error.empty();
        });
        // Data goes before the end, and the end before an error: with a chunk queued and both
        // others set, reads give Data, then End, and not Failed.
        if (!state_->incoming.empty()) {
            auto& front = state_->incoming.front();
            // A chunk larger than the buffer is handed out in parts: 10 bytes read with a buffer
            // of 4 come as 4, 4 and 2.
            std::size_t n = std::min(front.size(), buffer.size());
            std::copy_n(front.begin(), n, buffer.begin());
            front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
            if (front.empty()) state_->incoming.pop_front();
            return {transport::ReadStatus::Data, n, {}};
        }
        if (state_->ended) return {transport::ReadStatus::End, 0, {}};
        if (!state_->read_error.empty()) return {transport::ReadStatus::Failed, 0, state_->read_error};
        return {transport::ReadStatus::Timeout, 0, {}};
    }

    Status write_all(std::span<const std::uint8_t> bytes) override {
        std::lock_guard lock(state_->mutex);
        if (!state_->write_error.empty()) return CommandError("error.serial.io", state_->write_error);
        state_->written.insert(state_->written.end(), bytes.begin(), bytes.end());
        state_->write_times.push_back(std::chrono::steady_clock::now());
        return ok_status();
    }

    Result<transport::TransportPtr> try_clone() override {
        {
            // The lock must end with this block: the FakeLink constructor below locks the same
            // mutex, which is not recursive, and would deadlock.
            std::lock_guard lock(state_->mutex);
            if (state_->clone_error) return CommandError("error.serial.io", *state_->clone_error);
        }
        return transport::TransportPtr(std::make_unique<FakeLink>(state_));
    }

    // The control lives in the shared state, so clones return the same object and it outlasts any
    // single handle.
    transport::SerialControl* serial_control() override { return state_->serial ? &state_->control : nullptr; }

private:
    std::shared_ptr<FakeLinkState> state_;
};

}  // namespace tidewire::session::testing
