// How the desktop host's scripts carry events to the page. Received data goes
// in the compact form, its bytes as base64 text instead of JSON number lists
// (4 characters per 3 bytes instead of 3 to 4 per byte, and no big arrays for
// the page to parse):
//   f("serial:data",{"items":[items with "size" in place of "data"],"bytes":"<base64>"});
// The page decodes it in ui/src/bridge/dataWire.ts into the items the serve
// host's page gets. Other events stay f(name, payload).
//
// Threads: none; pure functions.
#pragma once

#include <string>
#include <string_view>

#include "app/delivery_pacer.h"

namespace tidewire::shell {

// The pacer's form for a desktop page: compact data messages, which
// `data_script` turns into script text, and the overrun event as a script.
app::WireForm script_wire_form();

// The script of one compact data message made by a pacer in `script_wire_form`
// (4 bytes header length, the items' JSON array, the bytes).
std::string data_script(std::string_view message);

}  // namespace tidewire::shell
