/*
 * Makes the BLE decisions as plain functions over lists that were already fetched. Device and
 * characteristic choices scan in list order and take the first hit, so the order of the input
 * matters. The chosen characteristics are returned as pointers into the caller's vector and are
 * valid only while it is unchanged.
 */
#include "core/transport/ble_rules.h"

#include <algorithm>
#include <cctype>

namespace tidewire::transport::ble_rules {

std::uint64_t clamp_scan_ms(std::uint64_t ms) { return std::clamp(ms, kScanMinMs, kScanMaxMs); }

std::string to_lower(std::string text) {
    // Taking `unsigned char` matters because `std::tolower` is undefined for negative values,
    // which bytes above 127 may be as plain `char`.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<std::size_t> match_device(const std::vector<bluez::Device>& devices, const std::string& target) {
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const auto& d = devices[i];
        // Both tests run on one device before the next is looked at, so an address match at index
        // 0 beats a name match at index 2.
        if (d.name && to_lower(*d.name).find(target) != std::string::npos) return i;
        if (!d.address.empty() && to_lower(d.address) == target) return i;
    }
    return std::nullopt;
}

namespace {

const bluez::Characteristic* find_uuid(const std::vector<bluez::Characteristic>& chars, const char* uuid) {
    for (const auto& c : chars)
        if (c.uuid == uuid) return &c;
    return nullptr;
}

}  // namespace

const bluez::Characteristic* choose_notify(const std::vector<bluez::Characteristic>& chars) {
    if (auto* nus = find_uuid(chars, kNusNotifyUuid)) return nus;
    for (const auto& c : chars)
        if (c.has_flag("notify") || c.has_flag("indicate")) return &c;
    return nullptr;
}

const bluez::Characteristic* choose_write(const std::vector<bluez::Characteristic>& chars) {
    if (auto* nus = find_uuid(chars, kNusWriteUuid)) return nus;
    for (const auto& c : chars)
        if (c.has_flag("write") || c.has_flag("write-without-response")) return &c;
    return nullptr;
}

void sort_by_signal(std::vector<BleDeviceRecord>& records) {
    std::stable_sort(records.begin(), records.end(), [](const BleDeviceRecord& a, const BleDeviceRecord& b) {
        // Two missing strengths compare as equal, which keeps the ordering consistent for the
        // sort; -40 goes before -70.
        if (!a.rssi) return false;
        if (!b.rssi) return true;
        return *a.rssi > *b.rssi;
    });
}

}  // namespace tidewire::transport::ble_rules
