/*
 * Fills an error's detail with the system's message for an errno value or error code, and writes
 * code and detail as JSON with "code" ahead of "params".
 */
#include "core/common/command_error.h"

#include <cstring>

namespace tidewire {

CommandError CommandError::from_errno(std::string code, int err) {
    return {std::move(code), std::generic_category().message(err)};
}

CommandError CommandError::from_error_code(std::string code, const std::error_code& ec) {
    return {std::move(code), ec.message()};
}

Json CommandError::to_json() const {
    Json params = Json::object();
    params["detail"] = detail;
    Json out = Json::object();
    out["code"] = code;
    out["params"] = std::move(params);
    return out;
}

}  // namespace tidewire
