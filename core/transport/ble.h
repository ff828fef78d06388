// BLE central: open a GATT link to a peripheral and scan for devices.
//
// Both talk to BlueZ on the system bus, or on the bus named by the environment
// variable TIDEWIRE_BLE_BUS (a D-Bus address). Both block; run them on a
// pooled job, never on the interface thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/transport/transport.h"

namespace tidewire::transport {

struct BleDeviceRecord {
    std::optional<std::string> name;
    std::string address;      // six upper-case hex pairs joined by colons
    std::optional<int> rssi;  // dBm

    bool operator==(const BleDeviceRecord&) const = default;
};

// How long an open looks for its device, and how often it lists what the
// adapter has seen meanwhile.
struct BleFindTiming {
    std::chrono::milliseconds find_timeout{10000};
    std::chrono::milliseconds poll_interval{300};
};

// `rest` is the address text after "BLE:": a name fragment or a device address.
Result<TransportPtr> open_ble(const std::string& rest);
Result<TransportPtr> open_ble(const std::string& rest, const BleFindTiming& timing);
// Scans for `ms` milliseconds (clamped to 1000..15000) and lists the devices
// seen, strongest signal first.
Result<std::vector<BleDeviceRecord>> ble_scan(std::uint64_t ms);

}  // namespace tidewire::transport
