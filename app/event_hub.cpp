/*
 * Passes each event to the attached sinks under a shared lock, so several threads can emit at
 * once, while attaching and detaching take the lock exclusively and wait for running emits. A sink
 * must therefore not attach or detach from inside its own emit, which would deadlock.
 */
#include "app/event_hub.h"

#include <algorithm>
#include <mutex>

namespace tidewire::app {

void EventHub::emit(const std::string& event, Json payload) {
    std::shared_lock lock(mutex_);
    if (sinks_.empty()) return;
    // Every sink but the last gets a copy and the last takes the original: three sinks cost two
    // copies.
    for (std::size_t i = 0; i + 1 < sinks_.size(); ++i) sinks_[i]->emit(event, payload);
    sinks_.back()->emit(event, std::move(payload));
}

void EventHub::emit_text(const std::string& event, std::string payload_json) {
    std::shared_lock lock(mutex_);
    if (sinks_.empty()) return;
    for (std::size_t i = 0; i + 1 < sinks_.size(); ++i) sinks_[i]->emit_text(event, payload_json);
    sinks_.back()->emit_text(event, std::move(payload_json));
}

void EventHub::emit_data(const DataBatch& batch) {
    std::shared_lock lock(mutex_);
    for (const auto& sink : sinks_) sink->emit_data(batch);
}

bool EventHub::listening() const {
    std::shared_lock lock(mutex_);
    return !sinks_.empty();
}

void EventHub::attach(std::shared_ptr<EventSink> sink) {
    std::unique_lock lock(mutex_);
    sinks_.push_back(std::move(sink));
}

void EventHub::detach(const EventSink* sink) {
    std::vector<std::shared_ptr<EventSink>> removed;
    {
        std::unique_lock lock(mutex_);
        for (auto it = sinks_.begin(); it != sinks_.end();) {
            if (it->get() == sink) {
                // Moved out first, so that erasing the slot does not run the sink's destructor
                // under the lock.
                removed.push_back(std::move(*it));
                it = sinks_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // `removed` may hold the last reference: it goes here, on the detaching
    // thread, outside the lock.
}

}  // namespace tidewire::app
