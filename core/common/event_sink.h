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
};

}  // namespace tidewire
