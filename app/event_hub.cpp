#include "app/event_hub.h"

#include <algorithm>

namespace tidewire::app {

void EventHub::emit(const std::string& event, Json payload) {
    std::vector<std::shared_ptr<EventSink>> sinks;
    {
        std::lock_guard lock(mutex_);
        sinks = sinks_;
    }
    if (sinks.empty()) return;
    for (std::size_t i = 0; i + 1 < sinks.size(); ++i) sinks[i]->emit(event, payload);
    sinks.back()->emit(event, std::move(payload));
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
