// The BLE choices that need no bus: device matching, characteristic choice,
// scan time and scan order.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/transport/ble_rules.h"

using namespace tidewire::transport;
using namespace tidewire::transport::ble_rules;

TEST(BleRules, ScanTimeIsClamped) {
    // Values below 1000 rise to it and values above 15000 drop to it, while both bounds pass
    // unchanged. The largest 64-bit value shows that nothing wraps on the way.
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 1000},     {100, 1000},   {1000, 1000},   {4000, 4000},
        {15000, 15000}, {60000, 15000}, {std::numeric_limits<std::uint64_t>::max(), 15000},
    };
    for (auto [in, out] : cases) EXPECT_EQ(clamp_scan_ms(in), out) << in;
}

TEST(BleRules, DeviceMatching) {
    // List order matters, because the expected results are indexes into this vector. Both /d2 and
    // /d3 contain "uart", and /d3 has the stronger signal, yet /d2 must win: position decides, not
    // signal strength.
    const std::vector<bluez::Device> devices = {
        {"/d0", std::nullopt, "AA:BB:CC:DD:EE:01", -30},
        {"/d1", "Thermo", "AA:BB:CC:DD:EE:FF", -60},
        {"/d2", "Nordic_UART", "11:22:33:44:55:66", std::nullopt},
        {"/d3", "uart-2", "11:22:33:44:55:77", -20},
    };
    struct Case {
        const char* target;  // already lower case, as open passes it
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"uart", 2},               // first listed of two name matches
        {"nordic_uart", 2},
        {"thermo", 1},
        {"aa:bb:cc:dd:ee:ff", 1},  // full address
        {"aa:bb:cc:dd:ee:01", 0},  // unnamed device, by address
        {"aa:bb:cc", std::nullopt},  // a fragment of an address is no match
        {"ee:ff", std::nullopt},
        {"printer", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(match_device(devices, c.target), c.expected) << c.target;
}

TEST(BleRules, CharacteristicChoice) {
    using C = bluez::Characteristic;
    const C readable{"/c0", "00002a00-0000-1000-8000-00805f9b34fb", {"read"}};
    const C indicate{"/c1", "00002a05-0000-1000-8000-00805f9b34fb", {"indicate"}};
    const C notify{"/c2", "00002a37-0000-1000-8000-00805f9b34fb", {"read", "notify"}};
    const C write_cmd{"/c3", "00002a39-0000-1000-8000-00805f9b34fb", {"write-without-response"}};
    const C write_req{"/c4", "00002a3a-0000-1000-8000-00805f9b34fb", {"write"}};
    // The names take the device's side: the program writes to its rx and gets notifications from
    // its tx.
    const C nus_rx{"/c5", kNusWriteUuid, {"write", "write-without-response"}};
    const C nus_tx{"/c6", kNusNotifyUuid, {"notify"}};

    struct Case {
        const char* what;
        std::vector<C> chars;
        const char* notify_path;  // nullptr: none
        const char* write_path;
    };
    // Without the NUS pair, position decides among the suitable flags. In the second case indicate
    // stands before notify, giving /c1, and the write without response stands before the plain
    // write, giving /c3. The two choices are independent, so one can be missing while the other is
    // found.
    const Case cases[] = {
        {"NUS wins over earlier suitable ones", {notify, write_req, nus_rx, nus_tx}, "/c6", "/c5"},
        {"first suitable by flags", {readable, indicate, notify, write_cmd, write_req}, "/c1", "/c3"},
        {"plain write", {notify, write_req}, "/c2", "/c4"},
        {"only readable", {readable}, nullptr, nullptr},
        {"nothing writable", {readable, notify}, "/c2", nullptr},
    };
    for (const auto& c : cases) {
        auto* n = choose_notify(c.chars);
        auto* w = choose_write(c.chars);
        // A null pointer and an expected nullptr both turn into an empty string. The paths used
        // here are never empty, so an empty string can only mean that nothing was chosen.
        EXPECT_EQ(n ? n->path : "", c.notify_path ? c.notify_path : "") << c.what;
        EXPECT_EQ(w ? w->path : "", c.write_path ? c.write_path : "") << c.what;
    }
}

TEST(BleRules, ScanOrderStrongestFirstNullLastStable) {
    std::vector<BleDeviceRecord> records = {
        {"a", "00:00:00:00:00:01", std::nullopt}, {"b", "00:00:00:00:00:02", -70},
        {"c", "00:00:00:00:00:03", -40},          {std::nullopt, "00:00:00:00:00:04", std::nullopt},
        {"e", "00:00:00:00:00:05", -40},          {"f", "00:00:00:00:00:06", -90},
    };
    // The two records at -40 must keep their order, 03 before 05, and so must the two without a
    // signal, 01 before 04. An unstable sort could swap either pair.
    sort_by_signal(records);
    std::vector<std::string> order;
    // An address has 17 characters, so the text from index 15 is its last pair:
    // "00:00:00:00:00:03" gives "03".
    for (const auto& r : records) order.push_back(r.address.substr(15));
    EXPECT_EQ(order, (std::vector<std::string>{"03", "05", "02", "06", "01", "04"}));
}
