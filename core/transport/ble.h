// BLE central: open a GATT link to a peripheral and scan for devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/transport/transport.h"

namespace tidewire::transport {

struct BleDeviceRecord {
    std::optional<std::string> name;
    std::string address;
    std::optional<int> rssi;  // dBm
};

// `rest` is the address text after "BLE:": a name fragment or a device address.
Result<TransportPtr> open_ble(const std::string& rest);
// Scans for `ms` milliseconds (clamped) and lists the devices seen.
Result<std::vector<BleDeviceRecord>> ble_scan(std::uint64_t ms);

}  // namespace tidewire::transport
