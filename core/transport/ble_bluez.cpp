/*
 * Reads BlueZ's adapters, devices and characteristics over D-Bus for opening a link and scanning.
 * A caller opens a bus, picks an adapter and uses its path to list devices, then uses a device's
 * path to list characteristics. Each listing fetches a new object tree and filters it by interface
 * and path, so nothing is cached and polling sees changes. An unreachable bus or absent service
 * becomes NoAdapter in the first two steps; later calls let sdbus::Error through.
 */
#include "core/transport/ble_bluez.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace tidewire::transport::bluez {

namespace {

using Properties = std::map<std::string, sdbus::Variant>;
using Interfaces = std::map<std::string, Properties>;
using Objects = std::map<sdbus::ObjectPath, Interfaces>;

Objects managed_objects(sdbus::IConnection& bus) {
    auto proxy = sdbus::createProxy(bus, kService, "/");
    Objects objects;
    proxy->callMethod("GetManagedObjects")
        .onInterface("org.freedesktop.DBus.ObjectManager")
        .storeResultsTo(objects);
    return objects;
}

// Values from another process are checked for their type before use: a
// mismatch counts as a missing property.
template <class T>
std::optional<T> property(const Properties& props, const char* name) {
    auto it = props.find(name);
    if (it == props.end() || !it->second.containsValueOfType<T>()) return std::nullopt;
    return it->second.get<T>();
}

// True at any depth below the parent, so a characteristic nested under a service still belongs to
// its device. The slash test separates siblings: for parent "/org/bluez/hci1", the path
// "/org/bluez/hci10/dev" has '0' after the prefix and is rejected. The size test runs first and
// keeps that index in range.
bool is_below(const std::string& path, const std::string& parent) {
    return path.size() > parent.size() + 1 && path.compare(0, parent.size(), parent) == 0 &&
           path[parent.size()] == '/';
}

std::string to_upper(std::string s) {
    // The unsigned char parameter matters: passing toupper a negative char is undefined behaviour.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::string to_lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

bool Characteristic::has_flag(const std::string& flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

std::unique_ptr<sdbus::IConnection> open_bus() {
    try {
        const char* address = std::getenv(kBusVariable);
        // An empty variable counts as unset.
        if (address && *address) return sdbus::createSessionBusConnectionWithAddress(address);
        return sdbus::createSystemBusConnection();
    } catch (const sdbus::Error&) {
        throw NoAdapter{};
    }
}

std::string first_adapter(sdbus::IConnection& bus) {
    Objects objects;
    try {
        objects = managed_objects(bus);
    } catch (const sdbus::Error& e) {
        // Other D-Bus errors pass through, so the caller can report their own text.
        if (is_service_missing(e)) throw NoAdapter{};
        throw;
    }
    // The map is sorted by path, so with several adapters the lowest path wins, hci0 before hci1.
    for (const auto& [path, interfaces] : objects) {
        if (interfaces.count(kAdapterIface)) return path;
    }
    throw NoAdapter{};
}

std::vector<Device> list_devices(sdbus::IConnection& bus, const std::string& adapter) {
    std::vector<Device> devices;
    for (const auto& [path, interfaces] : managed_objects(bus)) {
        auto it = interfaces.find(kDeviceIface);
        if (it == interfaces.end() || !is_below(path, adapter)) continue;
        const Properties& props = it->second;
        Device d;
        d.path = path;
        d.name = property<std::string>(props, "Name");
        d.address = to_upper(property<std::string>(props, "Address").value_or(""));
        // Must be read as int16, its D-Bus type, because the type check is exact. A device without
        // the property keeps an empty rssi.
        if (auto rssi = property<std::int16_t>(props, "RSSI")) d.rssi = *rssi;
        devices.push_back(std::move(d));
    }
    return devices;
}

std::vector<Characteristic> list_characteristics(sdbus::IConnection& bus, const std::string& device) {
    std::vector<Characteristic> out;
    for (const auto& [path, interfaces] : managed_objects(bus)) {
        auto it = interfaces.find(kCharacteristicIface);
        if (it == interfaces.end() || !is_below(path, device)) continue;
        Characteristic c;
        c.path = path;
        c.uuid = to_lower(property<std::string>(it->second, "UUID").value_or(""));
        c.flags = property<std::vector<std::string>>(it->second, "Flags").value_or(std::vector<std::string>{});
        out.push_back(std::move(c));
    }
    return out;
}

// Null means a value of the wrong type; a failed call throws. In wait_services_resolved null
// equals neither true nor false, so polling goes on.
std::optional<bool> get_bool(sdbus::IConnection& bus, const std::string& path, const char* iface,
                             const char* name) {
    auto proxy = sdbus::createProxy(bus, kService, path);
    sdbus::Variant value = proxy->getProperty(name).onInterface(iface);
    if (!value.containsValueOfType<bool>()) return std::nullopt;
    return value.get<bool>();
}

std::string error_text(const sdbus::Error& error) {
    if (error.getMessage().empty()) return error.getName();
    return error.getName() + ": " + error.getMessage();
}

bool is_service_missing(const sdbus::Error& error) {
    return error.getName() == "org.freedesktop.DBus.Error.ServiceUnknown" ||
           error.getName() == "org.freedesktop.DBus.Error.NameHasNoOwner";
}

}  // namespace tidewire::transport::bluez
