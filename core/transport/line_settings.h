// Line settings of an open terminal device through termios2, so that any baud
// rate works (BOTHER), not just the classic table.
#pragma once

#include <cstdint>

#include "core/common/result.h"
#include "core/transport/transport.h"

namespace tidewire::transport {

// The termios2 fields this layer reads and writes, as plain numbers so that
// callers need not include the kernel's termios headers.
struct TermiosFields {
    std::uint32_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
    std::uint32_t ispeed = 0, ospeed = 0;
    std::uint8_t vmin = 0, vtime = 0;
};

// `current` changed to raw mode (no echo, no line editing, no character
// translation) with the configured speed, character size, parity, stop bits
// and flow control. Hardware flow control wins when both kinds are asked for.
TermiosFields line_fields(TermiosFields current, const SerialConfig& config);

// What the fields mean in `SerialConfig` terms; `raw` when input and output
// processing are both off.
struct LineSettings {
    SerialConfig config;
    bool raw = false;
};
LineSettings settings_of(const TermiosFields& fields);

// Applies `line_fields` to the device. 0, or the errno.
int apply_line_settings(int fd, const SerialConfig& config);
// What the device currently has.
Result<LineSettings> read_line_settings(int fd);

}  // namespace tidewire::transport
