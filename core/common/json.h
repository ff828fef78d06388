// JSON types shared by the core: `Json` for values whose key order is part of
// the wire contract (results, payloads, settings files) and for argument objects.
#pragma once

#include <nlohmann/json.hpp>

namespace tidewire {
using Json = nlohmann::ordered_json;
}  // namespace tidewire
