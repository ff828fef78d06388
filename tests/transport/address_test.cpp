// Connection addresses: which kind an address picks, the checks every open
// makes first, and what reaches the user when they fail.
#include <gtest/gtest.h>

#include "core/transport/open.h"
#include "tests/transport/test_support.h"

namespace tidewire::transport {
namespace {

using testing::default_config;

// The rest is what follows the prefix and its colon, while a serial address keeps its whole text:
// "UDP:8081" leaves "8081", but "UDPX:8081" stays as it is.
TEST(Address, PicksTheKindByExactPrefix) {
    struct Case {
        std::string address;
        LinkKind kind;
        std::string rest;
    };
    // Only the first prefix is cut, so colons inside an IPv6 or Bluetooth address survive. Parsing
    // does not judge the rest: "BLE:" gives an empty one here, and a blank device name is refused
    // later by open().
    const Case cases[] = {
        {"COM3", LinkKind::Serial, "COM3"},
        {"/dev/ttyUSB0", LinkKind::Serial, "/dev/ttyUSB0"},
        {"TCP-S:0.0.0.0:8080", LinkKind::TcpServer, "0.0.0.0:8080"},
        {"TCP-S:[::1]:9000", LinkKind::TcpServer, "[::1]:9000"},
        {"TCP-C:127.0.0.1:8080", LinkKind::TcpClient, "127.0.0.1:8080"},
        {"UDP:8081>127.0.0.1:8080", LinkKind::Udp, "8081>127.0.0.1:8080"},
        {"UDP:8081", LinkKind::Udp, "8081"},
        {"BLE:AA:BB:CC:DD:EE:FF", LinkKind::Ble, "AA:BB:CC:DD:EE:FF"},
        {"BLE:", LinkKind::Ble, ""},
        // Another case, another prefix or no prefix at all: a port name, whole.
        {"tcp-s:0.0.0.0:8080", LinkKind::Serial, "tcp-s:0.0.0.0:8080"},
        {"Udp:8081", LinkKind::Serial, "Udp:8081"},
        {"TCP-X:1", LinkKind::Serial, "TCP-X:1"},
        {"UDPX:8081", LinkKind::Serial, "UDPX:8081"},
        {" UDP:8081", LinkKind::Serial, " UDP:8081"},
        {":8080", LinkKind::Serial, ":8080"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_address(c.address), (ParsedAddress{c.kind, c.rest})) << c.address;
    }
}

TEST(Address, ConfigurationChecks) {
    struct Case {
        const char* name;
        SerialConfig config;
        std::string address;
        bool valid;
    };
    // Each row changes one field of a fresh copy of the defaults, so a failing row points at one
    // rule.
    auto with = [](auto change) {
        SerialConfig c = default_config();
        change(c);
        return c;
    };
    // The rows sit on both sides of the limits: baud rate 0 and 1, data bits 4 and 5, stop bits 2
    // and 3. "x" is merely an address that is not blank, so the configuration alone decides those
    // rows. The cast makes a Parity value outside the enumerators, which the check has to refuse
    // as well.
    const Case cases[] = {
        {"defaults", default_config(), "/dev/ttyUSB0", true},
        {"baud 1", with([](auto& c) { c.baud_rate = 1; }), "x", true},
        {"baud 0", with([](auto& c) { c.baud_rate = 0; }), "x", false},
        {"5 data bits", with([](auto& c) { c.data_bits = 5; }), "x", true},
        {"4 data bits", with([](auto& c) { c.data_bits = 4; }), "x", false},
        {"9 data bits", with([](auto& c) { c.data_bits = 9; }), "x", false},
        {"2 stop bits", with([](auto& c) { c.stop_bits = 2; }), "x", true},
        {"0 stop bits", with([](auto& c) { c.stop_bits = 0; }), "x", false},
        {"3 stop bits", with([](auto& c) { c.stop_bits = 3; }), "x", false},
        {"parity out of range", with([](auto& c) { c.parity = static_cast<Parity>(7); }), "x", false},
        {"empty address", default_config(), "", false},
        {"blank address", default_config(), " \t ", false},
    };
    for (const auto& c : cases) {
        Status s = check_serial_config(c.address, c.config);
        EXPECT_EQ(s.ok(), c.valid) << c.name;
        if (!s.ok()) {
            // The detail is the address exactly as given, even when a line setting is at fault:
            // "baud 0" reports "x".
            EXPECT_EQ(s.error(), CommandError("error.serial.config", c.address)) << c.name;
        }
    }
}

TEST(Address, ParityTextIsExactLowerCase) {
    EXPECT_EQ(parity_from_text("none"), Parity::None);
    EXPECT_EQ(parity_from_text("odd"), Parity::Odd);
    EXPECT_EQ(parity_from_text("even"), Parity::Even);
    // No trimming and no case folding; "mark" is refused because Parity has no value for it.
    for (const char* bad : {"Even", "NONE", "", " odd", "mark"}) EXPECT_EQ(parity_from_text(bad), std::nullopt) << bad;
    // The text written for a parity must read back as the same value.
    for (Parity p : {Parity::None, Parity::Odd, Parity::Even}) EXPECT_EQ(parity_from_text(parity_text(p)), p);
}

TEST(Address, OpenFailuresByKind) {
    struct Case {
        std::string address;
        SerialConfig config;
        std::string code;
        std::string detail;  // exact, or the start when `prefix`
        bool prefix = false;
    };
    // Wrong only in its data bits, so the row using it shows that the settings are checked before
    // any connection is tried.
    SerialConfig four_bits = default_config();
    four_bits.data_bits = 4;
    // The code tells which step refused the address. Blank text fails the common check and never
    // gets as far as a missing port. "BLE:   " passes that check, since the address as a whole is
    // not blank, and fails in its own kind. For UDP the detail names just the half that could not
    // be read, "nowhere", not the whole address.
    const Case cases[] = {
        {"   ", default_config(), "error.serial.config", "   "},
        // The line settings are checked for network links too.
        {"TCP-C:127.0.0.1:8080", four_bits, "error.serial.config", "TCP-C:127.0.0.1:8080"},
        // A prefix in the wrong case is a (missing) port of that name.
        {"tcp-s:0.0.0.0:8080", default_config(), "error.serial.missing", "No such file or directory"},
        {"BLE:   ", default_config(), "error.ble.open", "empty device name"},
        {"TCP-C:127.0.0.1", default_config(), "error.net.open", "127.0.0.1: invalid socket address"},
        {"UDP:8081>nowhere", default_config(), "error.net.open", "nowhere: invalid socket address"},
    };
    for (const auto& c : cases) {
        auto link = open(c.address, c.config);
        // Must stop the test here, since the lines below read an error that exists only when the
        // open failed.
        ASSERT_FALSE(link.ok()) << c.address;
        EXPECT_EQ(link.error().code, c.code) << c.address;
        if (c.prefix) {
            EXPECT_EQ(link.error().detail.rfind(c.detail, 0), 0u) << link.error().detail;
        } else {
            EXPECT_EQ(link.error().detail, c.detail) << c.address;
        }
    }
}

}  // namespace
}  // namespace tidewire::transport
