// JSON types shared by the core: `Json` for values whose key order is part of
// the wire contract (results, payloads, settings files) and for argument objects.
#pragma once

#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

namespace tidewire {
using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity: such a value, or none, goes on the wire as null.
inline Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
inline Json finite_or_null(const std::optional<double>& v) { return v ? finite_or_null(*v) : Json(nullptr); }
}  // namespace tidewire
