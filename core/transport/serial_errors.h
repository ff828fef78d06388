// How a failed serial-port open is reported: the error key by errno kind, and
// the system's text as detail.
#pragma once

#include <string>
#include <string_view>

#include "core/common/command_error.h"

namespace tidewire::transport {

// EACCES/EPERM → error.serial.permission, EBUSY → error.serial.busy,
// ENOENT/ENODEV/ENXIO → error.serial.missing, EINVAL → error.serial.config,
// anything else → error.serial.io.
std::string_view serial_error_key(int err);

// The open failure of `path` with errno `err`. A permission failure names the
// device's group and how the user gets into it; the others carry the system's text.
CommandError serial_open_error(const std::string& path, int err);

}  // namespace tidewire::transport
