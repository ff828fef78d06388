// Fans the core's events out to every attached host sink (the desktop window,
// each serve-host client). Emitting never blocks on a host: sinks queue.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/common/event_sink.h"

namespace tidewire::app {

class EventHub : public EventSink {
public:
    void emit(const std::string& event, Json payload) override;
    void emit_text(const std::string& event, std::string payload_json) override;
    void emit_data(std::string_view items_json, std::size_t data_bytes) override;
    bool listening() const override;

    void attach(std::shared_ptr<EventSink> sink);
    void detach(const EventSink* sink);

private:
    std::vector<std::shared_ptr<EventSink>> snapshot();

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<EventSink>> sinks_;
};

}  // namespace tidewire::app
