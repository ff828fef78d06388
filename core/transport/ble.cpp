// Opening a BLE link and scanning, over BlueZ's D-Bus API.
//
// Each open and each scan uses a private bus connection of its own, so a
// discovery session, match rules and the link's event loop all end with it.
#include "core/transport/ble.h"

#include <map>
#include <thread>

#include "core/transport/ble_bluez.h"
#include "core/transport/ble_link.h"
#include "core/transport/ble_rules.h"

namespace tidewire::transport {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A failure with a detail of our own, thrown inside open and scan.
struct BleFailure {
    std::string detail;
};

CommandError ble_error(std::string detail) { return CommandError("error.ble.open", std::move(detail)); }

// A discovery session on the adapter that lasts until `stop` or destruction.
class Discovery {
public:
    Discovery(sdbus::IConnection& bus, const std::string& adapter)
        : adapter_(sdbus::createProxy(bus, bluez::kService, adapter)) {
        // Only LE devices: a classic-only device could never be connected here.
        // Adapters that refuse filters still discover, so a refusal is ignored.
        try {
            std::map<std::string, sdbus::Variant> filter{{"Transport", sdbus::Variant(std::string("le"))}};
            adapter_->callMethod("SetDiscoveryFilter")
                .onInterface(bluez::kAdapterIface)
                .withArguments(filter)
                .storeResultsTo();
        } catch (const sdbus::Error&) {
        }
        adapter_->callMethod("StartDiscovery").onInterface(bluez::kAdapterIface).storeResultsTo();
        running_ = true;
    }
    ~Discovery() { stop(); }
    Discovery(const Discovery&) = delete;
    Discovery& operator=(const Discovery&) = delete;

    void stop() noexcept {
        if (!running_) return;
        running_ = false;
        try {
            adapter_->callMethod("StopDiscovery").onInterface(bluez::kAdapterIface).storeResultsTo();
        } catch (const std::exception&) {
            // BlueZ also ends the session when our connection closes.
        }
    }

private:
    std::unique_ptr<sdbus::IProxy> adapter_;
    bool running_ = false;
};

// Disconnects a device that an open connected, unless the open succeeds.
class ConnectGuard {
public:
    explicit ConnectGuard(sdbus::IProxy& device) : device_(&device) {}
    ~ConnectGuard() {
        if (!device_) return;
        try {
            device_->callMethod("Disconnect").onInterface(bluez::kDeviceIface).storeResultsTo();
        } catch (const std::exception&) {
        }
    }
    ConnectGuard(const ConnectGuard&) = delete;
    ConnectGuard& operator=(const ConnectGuard&) = delete;
    void release() { device_ = nullptr; }

private:
    sdbus::IProxy* device_;
};

bluez::Device find_device(sdbus::IConnection& bus, const std::string& adapter, const std::string& device_text,
                          const BleFindTiming& timing) {
    const std::string target = ble_rules::to_lower(device_text);
    const auto deadline = Clock::now() + timing.find_timeout;
    Discovery discovery(bus, adapter);
    for (;;) {
        auto devices = bluez::list_devices(bus, adapter);
        if (auto index = ble_rules::match_device(devices, target)) {
            discovery.stop();
            return devices[*index];
        }
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::min<Clock::duration>(timing.poll_interval, deadline - Clock::now()));
    }
    discovery.stop();
    throw BleFailure{device_text + ": not found"};
}

void connect(sdbus::IProxy& device) {
    // BlueZ gives up on an unreachable device by itself; the call timeout only
    // has to outlast that.
    constexpr auto kCallTimeout = 60s;
    try {
        device.callMethod("Connect").onInterface(bluez::kDeviceIface).withTimeout(kCallTimeout).storeResultsTo();
    } catch (const sdbus::Error& e) {
        // A device some other program connected is as good as one we connected.
        if (e.getName() != "org.bluez.Error.AlreadyConnected") throw;
    }
}

// BlueZ reports the GATT database complete with ServicesResolved. The wait is
// bounded so that a stack that never answers cannot hold the open forever.
void wait_services_resolved(sdbus::IConnection& bus, const std::string& device) {
    constexpr auto kLimit = 60s;
    const auto deadline = Clock::now() + kLimit;
    for (;;) {
        if (bluez::get_bool(bus, device, bluez::kDeviceIface, "ServicesResolved") == true) return;
        if (bluez::get_bool(bus, device, bluez::kDeviceIface, "Connected") == false)
            throw BleFailure{"device disconnected during service discovery"};
        if (Clock::now() >= deadline) throw BleFailure{"service discovery timed out"};
        std::this_thread::sleep_for(50ms);
    }
}

TransportPtr open_link(const std::string& device_text, const BleFindTiming& timing) {
    auto bus = bluez::open_bus();
    const std::string adapter = bluez::first_adapter(*bus);
    const bluez::Device device = find_device(*bus, adapter, device_text, timing);

    auto device_proxy = sdbus::createProxy(*bus, bluez::kService, device.path);
    // Armed before the call: a failed or timed-out Connect may leave BlueZ
    // still trying, and Disconnect cancels that too.
    ConnectGuard connected(*device_proxy);
    connect(*device_proxy);
    wait_services_resolved(*bus, device.path);

    const auto characteristics = bluez::list_characteristics(*bus, device.path);
    const auto* notify = ble_rules::choose_notify(characteristics);
    if (!notify) throw BleFailure{"no notify characteristic"};
    const auto* write = ble_rules::choose_write(characteristics);
    if (!write) throw BleFailure{"no writable characteristic"};

    // From here the link owns the connection and disconnects on its own teardown.
    connected.release();
    device_proxy.reset();
    auto link = std::make_shared<BleLink>(std::move(bus), device.path, *notify, *write);
    link->start();
    return std::make_unique<BleTransport>(std::move(link));
}

}  // namespace

Result<TransportPtr> open_ble(const std::string& rest) { return open_ble(rest, BleFindTiming{}); }

Result<TransportPtr> open_ble(const std::string& rest, const BleFindTiming& timing) {
    const auto first = rest.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return ble_error("empty device name");
    const auto last = rest.find_last_not_of(" \t\r\n\f\v");
    const std::string device_text = rest.substr(first, last - first + 1);
    try {
        return open_link(device_text, timing);
    } catch (const bluez::NoAdapter&) {
        return ble_error("no Bluetooth adapter");
    } catch (const BleFailure& f) {
        return ble_error(f.detail);
    } catch (const sdbus::Error& e) {
        return ble_error(bluez::error_text(e));
    } catch (const std::exception& e) {
        return ble_error(e.what());  // e.g. no thread for the link's loop
    }
}

Result<std::vector<BleDeviceRecord>> ble_scan(std::uint64_t ms) {
    const auto scan_time = std::chrono::milliseconds(ble_rules::clamp_scan_ms(ms));
    try {
        auto bus = bluez::open_bus();
        const std::string adapter = bluez::first_adapter(*bus);
        Discovery discovery(*bus, adapter);
        std::this_thread::sleep_for(scan_time);
        auto devices = bluez::list_devices(*bus, adapter);
        discovery.stop();

        std::vector<BleDeviceRecord> records;
        records.reserve(devices.size());
        for (auto& d : devices) records.push_back({std::move(d.name), std::move(d.address), d.rssi});
        ble_rules::sort_by_signal(records);
        return records;
    } catch (const bluez::NoAdapter&) {
        return ble_error("no Bluetooth adapter");
    } catch (const sdbus::Error& e) {
        return ble_error(bluez::error_text(e));
    } catch (const std::exception& e) {
        return ble_error(e.what());  // e.g. no thread for the link's loop
    }
}

}  // namespace tidewire::transport
