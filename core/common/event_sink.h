// Where the core sends its named events (`serial:data`, `wave:changed`, ...).
// Hosts implement it. `emit` must never block the emitting thread for long:
// implementations queue and deliver in order on their own thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/common/json.h"

namespace tidewire {

// One batch of received data (`serial:data`), written on demand in the form a
// host needs: each form at most once per batch, into buffers the emitter
// reuses, so several sinks share one text. Valid only during `emit_data`.
class DataBatch {
public:
    virtual ~DataBatch() = default;
    // Device bytes in the batch.
    virtual std::size_t data_bytes() const = 0;
    // The default form: the JSON array of receive items, bytes as number
    // lists ({"data":[..],"frameId":..,...}).
    virtual std::string_view json() const = 0;
    // The compact form: the same array with "size" (the item's byte count)
    // in place of "data", and the items' bytes one after another.
    virtual std::string_view compact_items() const = 0;
    virtual std::string_view compact_bytes() const = 0;
};

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(const std::string& event, Json payload) = 0;

    // The same for a payload already written as JSON text, for hot paths such
    // as received data where building a JSON tree per byte would cost more
    // than the data itself. Every sink takes text as it is, without parsing it.
    virtual void emit_text(const std::string& event, std::string payload_json) = 0;

    // Received data (`serial:data`), valid only during the call. Hosts pace
    // it per page and account for every byte they cannot show.
    virtual void emit_data(const DataBatch& batch) { emit_text("serial:data", std::string(batch.json())); }

    // False when no page would receive an event: emitters may then skip
    // building it.
    virtual bool listening() const { return true; }
};

}  // namespace tidewire
