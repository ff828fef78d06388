// The BLE kind's choices that need no bus: which device a device text names,
// which characteristics carry the data, how writes are cut and scans ordered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/transport/ble.h"
#include "core/transport/ble_bluez.h"

namespace tidewire::transport::ble_rules {

// Nordic UART Service: TX notifies the central, RX takes its writes.
inline constexpr const char* kNusNotifyUuid = "6e400003-b5a3-f393-e0a9-e50e24dcca9e";
inline constexpr const char* kNusWriteUuid = "6e400002-b5a3-f393-e0a9-e50e24dcca9e";

// No single write to the peripheral is longer than this, whatever MTU the
// connection negotiated.
inline constexpr std::size_t kWritePiece = 244;

inline constexpr std::uint64_t kScanMinMs = 1000;
inline constexpr std::uint64_t kScanMaxMs = 15000;

std::uint64_t clamp_scan_ms(std::uint64_t ms);

// Index of the first device whose name contains `target` (lower case), or
// failing that whose full address equals it, in any case.
std::optional<std::size_t> match_device(const std::vector<bluez::Device>& devices, const std::string& target);

// The characteristic notifications are taken from: the NUS TX one when present,
// else the first that can notify or indicate.
const bluez::Characteristic* choose_notify(const std::vector<bluez::Characteristic>& chars);
// The characteristic writes go to: the NUS RX one when present, else the first
// that accepts writes with or without response.
const bluez::Characteristic* choose_write(const std::vector<bluez::Characteristic>& chars);

// Strongest signal first; a missing strength counts as weakest; ties keep their order.
void sort_by_signal(std::vector<BleDeviceRecord>& records);

std::string to_lower(std::string text);

}  // namespace tidewire::transport::ble_rules
