/*
 * Bridges optional modem-line values to the serial control and to JSON, treating a missing control
 * as nothing to do on output and as unknown on input.
 */
#include "core/transport/modem_lines.h"

namespace tidewire::transport {
namespace {

Json line_json(const std::optional<bool>& line) { return line ? Json(*line) : Json(nullptr); }

}  // namespace

Json to_json(const ModemLines& lines) {
    Json out = Json::object();
    out["cts"] = line_json(lines.cts);
    out["dsr"] = line_json(lines.dsr);
    out["ri"] = line_json(lines.ri);
    out["dcd"] = line_json(lines.dcd);
    return out;
}

Status apply_line_levels(SerialControl* control, const LineLevels& levels) {
    if (control == nullptr) return ok_status();
    // This tests whether a level was given, not its value: an explicit false still reaches
    // `set_dtr` and lowers the line.
    if (levels.dtr) {
        if (auto s = control->set_dtr(*levels.dtr); !s) return s;
    }
    if (levels.rts) {
        if (auto s = control->set_rts(*levels.rts); !s) return s;
    }
    if (levels.brk) {
        if (auto s = control->set_break(*levels.brk); !s) return s;
    }
    return ok_status();
}

ModemLines read_modem_lines(SerialControl* control) {
    if (control == nullptr) return {};
    auto lines = control->modem_lines();
    // A failed read is folded into the all-unknown result, so the error itself is lost to the
    // caller.
    if (!lines) return {};
    return lines.value();
}

}  // namespace tidewire::transport
