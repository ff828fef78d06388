// Where the core sends its named events (`serial:data`, `wave:changed`, ...).
// Hosts implement it. `emit` must never block the emitting thread for long:
// implementations queue and deliver in order on their own thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/common/json.h"

namespace tidewire {

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(const std::string& event, Json payload) = 0;

    // The same for a payload already written as JSON text, for hot paths such
    // as received data where building a JSON tree per byte would cost more
    // than the data itself. Every sink takes text as it is, without parsing it.
    virtual void emit_text(const std::string& event, std::string payload_json) = 0;

    // Received data (`serial:data`): `items_json` is the JSON array of receive
    // items, valid only during the call (the emitter reuses its buffer), and
    // `data_bytes` the device bytes inside it. Hosts pace it per page and
    // account for every byte they cannot show.
    virtual void emit_data(std::string_view items_json, std::size_t data_bytes) {
        (void)data_bytes;
        emit_text("serial:data", std::string(items_json));
    }

    // False when no page would receive an event: emitters may then skip
    // building it.
    virtual bool listening() const { return true; }
};

}  // namespace tidewire
