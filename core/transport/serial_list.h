// The serial ports the system offers, with USB details where there are any.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/common/json.h"
#include "core/common/result.h"

namespace tidewire::transport {

struct PortRecord {
    std::string path;                          // opens the port when used as address
    std::optional<std::string> manufacturer;   // USB only
    std::optional<std::string> friendly_name;  // USB product text
    std::optional<std::string> vendor_id;      // four upper-case hex digits, USB only
    std::optional<std::string> product_id;
    std::optional<std::string> by_id;  // its /dev/serial/by-id name, when udev made one

    bool operator==(const PortRecord&) const = default;
};

// Keys path, manufacturer, friendlyName, vendorId, productId, byId; null where absent.
Json to_json(const PortRecord& record);

// A USB id as exactly four upper-case hexadecimal digits: 0x483 → "0483".
std::string usb_id_text(unsigned id);

// The /dev/serial/by-id names in `dir`, keyed by the device path each names.
// Several names for one device: the first in name order.
std::map<std::string, std::string> by_id_names(const std::string& dir = "/dev/serial/by-id");

// In the order the system lists them (not sorted). `error.serial.io` with the
// library's text when the enumeration fails. Blocks briefly (sysfs reads).
Result<std::vector<PortRecord>> list_serial_ports();

}  // namespace tidewire::transport
