// Modem-line requests on whatever link is open: levels set in a fixed order,
// input lines read with null for anything unknown.
#pragma once

#include <optional>

#include "core/common/json.h"
#include "core/common/result.h"
#include "core/transport/transport.h"

namespace tidewire::transport {

// {"cts":…, "dsr":…, "ri":…, "dcd":…}, null where unknown.
Json to_json(const ModemLines& lines);

struct LineLevels {
    std::optional<bool> dtr, rts, brk;  // nullopt: leave as it is
};

// Sets DTR, then RTS, then the break condition, each only when given. The
// first failure stops the sequence and is returned (`error.serial.io`). With
// no serial control (no port, or not a serial link) nothing happens.
Status apply_line_levels(SerialControl* control, const LineLevels& levels);

// CTS, DSR, RI and DCD; all null without a serial control or when the port
// cannot report them. Never fails.
ModemLines read_modem_lines(SerialControl* control);

}  // namespace tidewire::transport
