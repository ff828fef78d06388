#include "app/event_hub.h"

#include <algorithm>

namespace tidewire::app {

std::vector<std::shared_ptr<EventSink>> EventHub::snapshot() {
    std::lock_guard lock(mutex_);
    return sinks_;
}

void EventHub::emit(const std::string& event, Json payload) {
    auto sinks = snapshot();
    if (sinks.empty()) return;
    for (std::size_t i = 0; i + 1 < sinks.size(); ++i) sinks[i]->emit(event, payload);
    sinks.back()->emit(event, std::move(payload));
}

void EventHub::emit_text(const std::string& event, std::string payload_json) {
    auto sinks = snapshot();
    if (sinks.empty()) return;
    for (std::size_t i = 0; i + 1 < sinks.size(); ++i) sinks[i]->emit_text(event, payload_json);
    sinks.back()->emit_text(event, std::move(payload_json));
}

void EventHub::emit_data(std::string_view items_json, std::size_t data_bytes) {
    for (const auto& sink : snapshot()) sink->emit_data(items_json, data_bytes);
}

bool EventHub::listening() const {
    std::lock_guard lock(mutex_);
    return !sinks_.empty();
}

void EventHub::attach(std::shared_ptr<EventSink> sink) {
    std::lock_guard lock(mutex_);
    sinks_.push_back(std::move(sink));
}

void EventHub::detach(const EventSink* sink) {
    std::lock_guard lock(mutex_);
    std::erase_if(sinks_, [sink](const auto& s) { return s.get() == sink; });
}

}  // namespace tidewire::app
