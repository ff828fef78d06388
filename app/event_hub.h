// Fans the core's events out to every attached host sink (the desktop window,
// each serve-host client). Emitting never blocks on a host: sinks queue.
//
// Threads: any thread emits (the serial reader, the command threads, pooled
// jobs); several emit at once. The hub owns its sinks: an emitting thread
// never holds the last reference to one, so a sink is never destroyed on the
// reader. Once `detach` returns, no emit is running in that sink and the hub
// has let go of it.
#pragma once

#include <memory>
#include <shared_mutex>
#include <vector>

#include "core/common/event_sink.h"

namespace tidewire::app {

class EventHub : public EventSink {
public:
    void emit(const std::string& event, Json payload) override;
    void emit_text(const std::string& event, std::string payload_json) override;
    void emit_data(const DataBatch& batch) override;
    bool listening() const override;

    void attach(std::shared_ptr<EventSink> sink);
    void detach(const EventSink* sink);

private:
    // Shared by emitters, exclusive for attach and detach.
    mutable std::shared_mutex mutex_;
    std::vector<std::shared_ptr<EventSink>> sinks_;
};

}  // namespace tidewire::app
