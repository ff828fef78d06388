// Line settings of an open terminal device through termios2, so that any baud
// rate works (BOTHER), not just the classic table.
#pragma once

#include <cstdint>

#include "core/common/result.h"
#include "core/transport/transport.h"

namespace tidewire::transport {

// Raw mode (no echo, no line editing, no character translation) with the
// configured speed, character size, parity, stop bits and flow control.
// Hardware flow control wins when both kinds are asked for. 0, or the errno.
int apply_line_settings(int fd, const SerialConfig& config);

// What the device currently has, in `SerialConfig` terms (raw: input and
// output processing both off).
struct LineSettings {
    SerialConfig config;
    bool raw = false;
};
Result<LineSettings> read_line_settings(int fd);

}  // namespace tidewire::transport
