// Test fixture: a private D-Bus daemon with mock_bluez.py on it, and
// TIDEWIRE_BLE_BUS pointing the BLE code at that bus.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "core/common/json.h"

namespace tidewire::testing {

// A dbus-daemon of our own, stopped on destruction.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    const std::string& address() const { return address_; }
    void kill();

private:
    pid_t pid_ = -1;
    std::string address_;
};

class MockBlueZ {
public:
    using Write = std::pair<std::vector<std::uint8_t>, std::string>;  // value, "type" option

    MockBlueZ();  // starts the bus and the mock, and sets TIDEWIRE_BLE_BUS
    ~MockBlueZ();
    MockBlueZ(const MockBlueZ&) = delete;
    MockBlueZ& operator=(const MockBlueZ&) = delete;

    void load(const Json& scenario);
    void notify(const std::string& address, const std::string& uuid, const std::vector<std::uint8_t>& value);
    void power_off(const std::string& address);
    std::vector<Write> writes(const std::string& address, const std::string& uuid);
    Json state();
    // Ends the mock process: BlueZ leaves the bus.
    void kill();
    // Ends the bus daemon itself: every connection to it breaks.
    void kill_bus() { bus_.kill(); }

private:
    std::unique_ptr<sdbus::IProxy> control();

    PrivateBus bus_;
    pid_t pid_ = -1;
    std::unique_ptr<sdbus::IConnection> connection_;
};

// Scenario helpers.
inline constexpr const char* kNusService = "6e400001-b5a3-f393-e0a9-e50e24dcca9e";
inline constexpr const char* kNusRx = "6e400002-b5a3-f393-e0a9-e50e24dcca9e";
inline constexpr const char* kNusTx = "6e400003-b5a3-f393-e0a9-e50e24dcca9e";

Json characteristic(const std::string& uuid, std::vector<std::string> flags);
Json service(const std::string& uuid, Json chars);
// A device offering the Nordic UART Service.
Json uart_device(const std::string& address, const std::string& name);

}  // namespace tidewire::testing
