// The serial-port kind of link: a terminal device opened exclusively with the
// user's line settings, read in waits of at most 20 ms.
//
// A device that goes away (USB adapter pulled, the far side of a
// pseudo-terminal closed) makes read fail; a serial port never reports end of
// stream.
#pragma once

#include <string>

#include "core/transport/transport.h"

namespace tidewire::transport {

// `path` is used as given (/dev/ttyUSB0, /dev/pts/3, a symlink). Errors by
// errno kind (see serial_errors.h); a port another program holds is
// `error.serial.busy`.
Result<TransportPtr> open_serial(const std::string& path, const SerialConfig& config);

}  // namespace tidewire::transport
