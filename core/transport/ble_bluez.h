// Thin access to BlueZ's D-Bus object tree: which bus to talk to, a snapshot of
// the adapters, devices, GATT services and characteristics BlueZ exports, and
// the error texts BLE operations report.
//
// Every function here is synchronous and throws `sdbus::Error` on a bus failure;
// callers in ble.cpp turn that into `error.ble.open`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

namespace tidewire::transport::bluez {

inline constexpr const char* kService = "org.bluez";
inline constexpr const char* kAdapterIface = "org.bluez.Adapter1";
inline constexpr const char* kDeviceIface = "org.bluez.Device1";
inline constexpr const char* kServiceIface = "org.bluez.GattService1";
inline constexpr const char* kCharacteristicIface = "org.bluez.GattCharacteristic1";
inline constexpr const char* kPropertiesIface = "org.freedesktop.DBus.Properties";

// Environment variable naming a D-Bus address to use instead of the system bus
// (tests run a mock BlueZ on a private bus).
inline constexpr const char* kBusVariable = "TIDEWIRE_BLE_BUS";

struct Device {
    std::string path;
    std::optional<std::string> name;  // the advertised local name
    std::string address;              // upper-case, colon-separated
    std::optional<int> rssi;          // dBm, only while discovery sees it
};

struct Characteristic {
    std::string path;
    std::string uuid;  // lower case
    std::vector<std::string> flags;

    bool has_flag(const std::string& flag) const;
};

// Thrown by `open_bus` and `first_adapter` when there is nothing to talk to:
// no bus, no BlueZ on it, or BlueZ without an adapter.
struct NoAdapter {};

// A new private connection to the system bus, or to $TIDEWIRE_BLE_BUS when set.
// Throws NoAdapter when the bus cannot be reached.
std::unique_ptr<sdbus::IConnection> open_bus();

// Object path of the first adapter BlueZ lists. Throws NoAdapter when BlueZ is
// not on the bus or has no adapter.
std::string first_adapter(sdbus::IConnection& bus);

// The devices under `adapter`, in BlueZ's object order.
std::vector<Device> list_devices(sdbus::IConnection& bus, const std::string& adapter);

// The characteristics of the primary and secondary services of `device`, in
// BlueZ's object order (which follows the attribute handles).
std::vector<Characteristic> list_characteristics(sdbus::IConnection& bus, const std::string& device);

// One property of a BlueZ object; nullopt when it is missing or of another type.
std::optional<bool> get_bool(sdbus::IConnection& bus, const std::string& path, const char* iface,
                             const char* property);

// "org.bluez.Error.Failed: Operation failed", or just the name when there is no message.
std::string error_text(const sdbus::Error& error);

// Whether a bus error means "nobody answers for org.bluez".
bool is_service_missing(const sdbus::Error& error);

}  // namespace tidewire::transport::bluez
