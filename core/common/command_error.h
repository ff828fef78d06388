// The error value of every failing core operation: an error key that doubles as
// the interface's localisation key, and exactly one parameter, `detail`.
#pragma once

#include <string>
#include <system_error>

#include "core/common/json.h"

namespace tidewire {

struct CommandError {
    std::string code;    // "error.<area>.<kind>", e.g. "error.serial.busy"
    std::string detail;  // human-readable detail, or empty

    CommandError() = default;
    CommandError(std::string code_, std::string detail_)
        : code(std::move(code_)), detail(std::move(detail_)) {}

    // Detail taken from an operating-system error (its message text).
    static CommandError from_errno(std::string code, int err);
    static CommandError from_error_code(std::string code, const std::error_code& ec);

    // {"code": ..., "params": {"detail": ...}}
    Json to_json() const;

    bool operator==(const CommandError&) const = default;
};

}  // namespace tidewire
