// Where the core sends its named events (`serial:data`, `wave:changed`, ...).
// Hosts implement it. `emit` must never block the emitting thread for long:
// implementations queue and deliver in order on their own thread.
#pragma once

#include <string>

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
};

}  // namespace tidewire
