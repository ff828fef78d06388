// An event sink that records what it is given and lets a test wait for events.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/common/event_sink.h"

namespace tidewire::session::testing {

// One recorded call. The payload is kept as a parsed tree so that tests can index into it; for
// `serial:data` it is an array of items.
struct Event {
    std::string name;
    Json payload;
};

// The session may emit from its own threads while the test thread reads, so `mutex_` guards both
// the events and the byte count, and readers get copies instead of references. Each emit wakes the
// waiting test through `changed_`.
class RecordingSink : public EventSink {
public:
    void emit(const std::string& name, Json payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back({name, std::move(payload)});
        changed_.notify_all();
    }

    // Tests look at payloads as trees.
    void emit_text(const std::string& name, std::string payload_json) override {
        emit(name, Json::parse(payload_json));
    }

    // Received data, with the byte count the emitter gave.
    void emit_data(const DataBatch& batch) override {
        std::lock_guard lock(mutex_);
        data_bytes_ += batch.data_bytes();
        events_.push_back({"serial:data", Json::parse(batch.json())});
        changed_.notify_all();
    }
    // Atomic and outside the mutex. Recording does not look at it: events given while it is false
    // are still kept.
    bool listening() const override { return listening_; }
    void set_listening(bool on) { listening_ = on; }
    std::size_t data_bytes() const {
        std::lock_guard lock(mutex_);
        return data_bytes_;
    }

    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<Event> named(const std::string& name) const {
        std::vector<Event> out;
        // Works on a snapshot, so the lock is already released while the names are compared.
        for (auto& e : events())
            if (e.name == name) out.push_back(e);
        return out;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : events()) out.push_back(e.name);
        return out;
    }
    // Drops the events only; `data_bytes_` keeps its running total. `received()` and the waits
    // start again from nothing.
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

    // Waits (generously) until `pred(events)` holds; false on timeout.
    bool wait_for(const std::function<bool(const std::vector<Event>&)>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock lock(mutex_);
        // The predicate is tried before the first sleep, so an event recorded earlier counts at
        // once. It runs with `mutex_` held and must not call the locking methods of this sink,
        // such as `events()`.
        return changed_.wait_for(lock, timeout, [&] { return pred(events_); });
    }
    bool wait_named(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        return wait_for(
            [&](const std::vector<Event>& evs) {
                return std::any_of(evs.begin(), evs.end(), [&](const Event& e) { return e.name == name; });
            },
            timeout);
    }

    // The bytes of every received item, in order.
    std::vector<std::uint8_t> received() const { return received_in(events()); }
    // `count` is the total held so far, not the number of new bytes: after `a` and `b`, waiting
    // for one more byte takes 3.
    bool wait_received(std::size_t count) const {
        return wait_for([&](const std::vector<Event>& evs) { return received_in(evs).size() >= count; });
    }

private:
    // Static and free of locking, so that `wait_received` can use it inside a predicate.
    static std::vector<std::uint8_t> received_in(const std::vector<Event>& evs) {
        std::vector<std::uint8_t> out;
        for (const Event& e : evs) {
            if (e.name != "serial:data") continue;
            for (const auto& item : e.payload)
                for (const auto& b : item.at("data")) out.push_back(b.get<std::uint8_t>());
        }
        return out;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
    std::size_t data_bytes_ = 0;
    std::atomic<bool> listening_{true};
};

}  // namespace tidewire::session::testing
