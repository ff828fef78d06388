// BLE for builds without a Bluetooth stack: every open and scan reports that
// there is no adapter.
#include "core/transport/ble.h"

namespace tidewire::transport {

Result<TransportPtr> open_ble(const std::string&) {
    return CommandError("error.ble.open", "no Bluetooth adapter");
}

Result<std::vector<BleDeviceRecord>> ble_scan(std::uint64_t) {
    return CommandError("error.ble.open", "no Bluetooth adapter");
}

}  // namespace tidewire::transport
