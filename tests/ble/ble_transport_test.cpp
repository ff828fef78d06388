// The BLE transport against a mock BlueZ on a private bus: finding devices,
// choosing characteristics, data both ways, disconnects, teardown and scans.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <numeric>
#include <thread>

#include "core/transport/ble.h"
#include "tests/ble/mock_bluez.h"

using namespace tidewire;
using namespace tidewire::transport;
using namespace tidewire::testing;
using namespace std::chrono_literals;

namespace {

constexpr const char* kUart = "C0:FF:EE:00:00:02";

// Short find time for cases that expect no match; long enough for a loaded machine otherwise.
const BleFindTiming kQuickFind{2000ms, 100ms};

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Reads until `want` bytes arrived or the link ended, with a generous overall limit.
std::string read_text(Transport& t, std::size_t want, std::size_t buffer_size = 64) {
    std::string out;
    std::vector<std::uint8_t> buffer(buffer_size);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (out.size() < want && std::chrono::steady_clock::now() < deadline) {
        auto r = t.read(buffer);
        // Only the first r.count bytes belong to this read; the rest of the buffer may hold older
        // data. The whole count is appended, so the result can be longer than `want`.
        if (r.status == ReadStatus::Data) out.append(buffer.begin(), buffer.begin() + r.count);
        // A Timeout goes round again until the deadline. On an ended or failed link the text
        // gathered so far is returned, and the caller's comparison shows what is missing.
        if (r.status == ReadStatus::End || r.status == ReadStatus::Failed) break;
    }
    return out;
}

// Reads until the link reports its end; false if it never does.
bool reaches_end(Transport& t) {
    std::vector<std::uint8_t> buffer(64);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        // Data still queued is read and thrown away here. A Failed status does not count as the
        // end, so a link that reports only failures makes this return false at the deadline.
        if (t.read(buffer).status == ReadStatus::End) return true;
    }
    return false;
}

// Gives each test its own mock, which has to be loaded with devices before a link is opened. Links
// are locals of the test body, so they are destroyed before the mock, and their teardown still
// finds a bus to talk to unless the test has taken it away.
class BleMock : public ::testing::Test {
protected:
    MockBlueZ mock;

    // Returns null when the open fails. An ASSERT cannot be used in a function that returns a
    // value, so callers assert the pointer themselves before using it.
    TransportPtr open_ok(const std::string& text, const BleFindTiming& timing = BleFindTiming{}) {
        auto r = open_ble(text, timing);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().code + " " + r.error().detail);
        return r.ok() ? std::move(r).value() : nullptr;
    }

    // The answer is a snapshot of the moment of the call; to see the effect of a later step, ask
    // again.
    Json device_state(const std::string& address) { return mock.state()["devices"][address]; }
};

}  // namespace

TEST(BleNoAdapter, OpenAndScanSayNoAdapter) {
    // No system bus, a bus without BlueZ, BlueZ without an adapter.
    PrivateBus empty_bus;
    std::vector<std::string> buses = {"", empty_bus.address()};
    for (const auto& bus : buses) {
        if (bus.empty()) {
            unsetenv("TIDEWIRE_BLE_BUS");  // the system bus, which is nowhere
            setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tidewire-no-bus", 1);
        } else {
            setenv("TIDEWIRE_BLE_BUS", bus.c_str(), 1);
        }
        const auto started = std::chrono::steady_clock::now();
        auto opened = open_ble("uart");
        auto scanned = ble_scan(4000);
        ASSERT_FALSE(opened.ok()) << bus;
        EXPECT_EQ(opened.error(), CommandError("error.ble.open", "no Bluetooth adapter")) << bus;
        ASSERT_FALSE(scanned.ok()) << bus;
        EXPECT_EQ(scanned.error(), CommandError("error.ble.open", "no Bluetooth adapter")) << bus;
        // Neither waits out the find or scan time first.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << bus;
    }
    MockBlueZ mock;
    mock.load({{"adapter", false}});
    EXPECT_EQ(open_ble("uart").error(), CommandError("error.ble.open", "no Bluetooth adapter"));
    EXPECT_EQ(ble_scan(100).error(), CommandError("error.ble.open", "no Bluetooth adapter"));
}

TEST(BleNoAdapter, BlankDeviceTextIsEmptyName) {
    // Surrounding spaces and tabs do not count as part of the name, so these texts leave nothing
    // to look for. No mock is set up, since the refusal concerns the text and not an adapter.
    for (const char* text : {"", "   ", " \t "}) {
        auto r = open_ble(text);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), CommandError("error.ble.open", "empty device name"));
    }
}

TEST_F(BleMock, NameFragmentMatchesInAnyCaseFirstListedWins) {
    auto other = uart_device("C0:FF:EE:00:00:01", "Thermometer");
    auto second_uart = uart_device("C0:FF:EE:00:00:03", "uart-bridge");
    // Two names contain "uart", and the one listed first has to be chosen. The thermometer ahead
    // of them shows that the first device is not simply taken.
    mock.load({{"devices", {other, uart_device(kUart, "Nordic_UART"), second_uart}}});
    // The text is trimmed and compared without regard to case, so "  UART " finds "Nordic_UART".
    auto link = open_ok("  UART ");
    ASSERT_TRUE(link);
    auto state = mock.state();
    EXPECT_TRUE(state["devices"][kUart]["connected"]);
    EXPECT_FALSE(state["devices"]["C0:FF:EE:00:00:03"]["connected"]);
    EXPECT_FALSE(state["devices"]["C0:FF:EE:00:00:01"]["connected"]);
    // Discovery ran for the find, only for LE, and was stopped again.
    EXPECT_EQ(state["discoveryStarts"], 1);
    EXPECT_FALSE(state["discovering"]);
    EXPECT_EQ(state["filter"]["Transport"], "le");
}

TEST_F(BleMock, AddressMatchesInFullInEitherCase) {
    mock.load({{"devices", {uart_device("AA:BB:CC:DD:EE:FF", "dev")}}});
    // The link is destroyed at the end of each turn, which disconnects the device, so the second
    // spelling has to make a connection of its own.
    for (const char* text : {"AA:BB:CC:DD:EE:FF", "aa:bb:cc:dd:ee:ff"}) {
        auto link = open_ok(text);
        EXPECT_TRUE(link) << text;
        EXPECT_TRUE(device_state("AA:BB:CC:DD:EE:FF")["connected"]) << text;
    }
    // This search can only end by running out of time, hence the short timing. The error repeats
    // the text in the case it was given, although matching ignores case.
    auto partial = open_ble("AA:BB:CC", kQuickFind);
    ASSERT_FALSE(partial.ok());
    EXPECT_EQ(partial.error(), CommandError("error.ble.open", "AA:BB:CC: not found"));
    EXPECT_FALSE(mock.state()["discovering"]);
}

TEST_F(BleMock, DeviceSeenLateIsFoundByPolling) {
    auto late = uart_device(kUart, "Late_UART");
    // The device is absent for the first 700 ms, so a single look at the device list would miss
    // it. The find has to go on looking within its default time.
    late["appearAfterMs"] = 700;
    mock.load({{"devices", {late}}});
    EXPECT_TRUE(open_ok("late_uart"));
}

TEST_F(BleMock, NordicUartPreferredOverEarlierCharacteristics) {
    // The first service offers a notifying and a writable characteristic that would both do by
    // their flags. Choosing the later pair shows that the NUS UUIDs outrank position.
    Json device = {
        {"address", kUart},
        {"name", "Combo"},
        {"services",
         {service("0000180d-0000-1000-8000-00805f9b34fb",
                  {characteristic("00002a37-0000-1000-8000-00805f9b34fb", {"notify"}),
                   characteristic("00002a39-0000-1000-8000-00805f9b34fb", {"write"})}),
          service(kNusService, {characteristic(kNusRx, {"write", "write-without-response"}),
                                characteristic(kNusTx, {"notify"})})}}};
    mock.load({{"devices", {device}}});
    auto link = open_ok("combo");
    ASSERT_TRUE(link);
    // Comparing the whole array also shows that no second characteristic was subscribed to.
    EXPECT_EQ(device_state(kUart)["notifying"], Json::array({kNusTx}));
    ASSERT_TRUE(link->write_all(bytes_of("hi")).ok());
    // The RX characteristic offers both kinds of write, and the one without response is used,
    // which the mock records as "command".
    EXPECT_EQ(mock.writes(kUart, kNusRx), (std::vector<MockBlueZ::Write>{{bytes_of("hi"), "command"}}));
    EXPECT_TRUE(mock.writes(kUart, "00002a39-0000-1000-8000-00805f9b34fb").empty());
}

TEST_F(BleMock, WithoutNordicUartFirstSuitableByFlagsWithResponse) {
    // For notifications 0000aa02 comes first and has only indicate, which is enough to be chosen
    // over the notify of 0000aa03. The sole writable one, 0000aa04, has only the write with
    // response, so the data must go out as a "request".
    Json device = {{"address", kUart},
                   {"name", "Plain"},
                   {"services",
                    {service("0000aaaa-0000-1000-8000-00805f9b34fb",
                             {characteristic("0000aa01-0000-1000-8000-00805f9b34fb", {"read"}),
                              characteristic("0000aa02-0000-1000-8000-00805f9b34fb", {"read", "indicate"}),
                              characteristic("0000aa03-0000-1000-8000-00805f9b34fb", {"notify"}),
                              characteristic("0000aa04-0000-1000-8000-00805f9b34fb", {"read", "write"})})}}};
    mock.load({{"devices", {device}}});
    auto link = open_ok("plain");
    ASSERT_TRUE(link);
    EXPECT_EQ(device_state(kUart)["notifying"], Json::array({"0000aa02-0000-1000-8000-00805f9b34fb"}));
    mock.notify(kUart, "0000aa02-0000-1000-8000-00805f9b34fb", bytes_of("ok"));
    EXPECT_EQ(read_text(*link, 2), "ok");
    ASSERT_TRUE(link->write_all(bytes_of("x")).ok());
    EXPECT_EQ(mock.writes(kUart, "0000aa04-0000-1000-8000-00805f9b34fb"),
              (std::vector<MockBlueZ::Write>{{bytes_of("x"), "request"}}));
}

TEST_F(BleMock, OpenFailuresReleaseTheDevice) {
    const std::string readable = "00002a00-0000-1000-8000-00805f9b34fb";
    Json read_only = {{"address", "C0:FF:EE:00:00:10"},
                      {"name", "ReadOnly"},
                      {"services", {service("00001800-0000-1000-8000-00805f9b34fb",
                                            {characteristic(readable, {"read"})})}}};
    Json notify_only = {{"address", "C0:FF:EE:00:00:11"},
                        {"name", "NotifyOnly"},
                        {"services", {service("00001800-0000-1000-8000-00805f9b34fb",
                                              {characteristic(readable, {"read", "notify"})})}}};
    Json refusing = uart_device("C0:FF:EE:00:00:12", "Refusing");
    refusing["connectError"] = "le-connection-abort-by-local";
    // The NUS TX characteristic is there but cannot notify: StartNotify fails.
    Json mute = {{"address", "C0:FF:EE:00:00:13"},
                 {"name", "Mute"},
                 {"services", {service(kNusService, {characteristic(kNusRx, {"write"}),
                                                     characteristic(kNusTx, {"read"})})}}};
    mock.load({{"devices", {read_only, notify_only, refusing, mute}}});

    struct Case {
        const char* text;
        const char* address;
        const char* detail;
    };
    // The first two details come from the choice of characteristics after connecting. The last two
    // pass on the D-Bus error name and message. The mute device gets as far as StartNotify because
    // its TX characteristic is chosen by UUID, not by its flags.
    const Case cases[] = {
        {"readonly", "C0:FF:EE:00:00:10", "no notify characteristic"},
        {"notifyonly", "C0:FF:EE:00:00:11", "no writable characteristic"},
        {"refusing", "C0:FF:EE:00:00:12", "org.bluez.Error.Failed: le-connection-abort-by-local"},
        {"mute", "C0:FF:EE:00:00:13", "org.bluez.Error.NotSupported: Operation is not supported"},
    };
    for (const auto& c : cases) {
        // A failed open hands out no link whose destruction could disconnect the device, so the
        // open has to undo its own connection before it returns. The state is read straight
        // afterwards to check this.
        auto r = open_ble(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), CommandError("error.ble.open", c.detail)) << c.text;
        auto state = device_state(c.address);
        EXPECT_FALSE(state["connected"]) << c.text;
        EXPECT_TRUE(state["notifying"].empty()) << c.text;
    }
    EXPECT_FALSE(mock.state()["discovering"]);
}

TEST_F(BleMock, WritesGoOutInPiecesOf244) {
    mock.load({{"devices", {uart_device(kUart, "Nordic_UART")}}});
    auto link = open_ok("uart");
    ASSERT_TRUE(link);
    std::vector<std::uint8_t> data(500);
    std::iota(data.begin(), data.end(), 0);  // wraps every 256: positions stay checkable
    ASSERT_TRUE(link->write_all(data).ok());
    ASSERT_TRUE(link->write_all({}).ok());  // sends nothing
    auto writes = mock.writes(kUart, kNusRx);
    // The 500 bytes split into 244, 244 and 12, and the empty write adds no fourth entry. The
    // pieces begin with the byte values 0, 244 and 232 (488 less 256), so a piece that was
    // repeated or out of place would not compare equal.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].first, std::vector<std::uint8_t>(data.begin(), data.begin() + 244));
    EXPECT_EQ(writes[1].first, std::vector<std::uint8_t>(data.begin() + 244, data.begin() + 488));
    EXPECT_EQ(writes[2].first, std::vector<std::uint8_t>(data.begin() + 488, data.end()));
    for (const auto& w : writes) EXPECT_EQ(w.second, "command");
}

TEST_F(BleMock, NotificationsBecomeReadsAcrossSmallBuffersAndClones) {
    mock.load({{"devices", {uart_device(kUart, "Nordic_UART")}}});
    auto link = open_ok("uart");
    ASSERT_TRUE(link);

    std::vector<std::uint8_t> buffer(64);
    // An idle link answers Timeout, which is not an end: the same handle goes on to deliver the
    // data sent below.
    EXPECT_EQ(link->read(buffer).status, ReadStatus::Timeout);  // nothing sent yet

    mock.notify(kUart, kNusTx, bytes_of("hello world"));
    mock.notify(kUart, kNusTx, bytes_of("!"));
    // A 4-byte buffer takes a value in pieces, in order.
    EXPECT_EQ(read_text(*link, 12, 4), "hello world!");

    // A clone shares the queue; its pending bytes are its own.
    auto clone = link->try_clone();
    ASSERT_TRUE(clone.ok());
    mock.notify(kUart, kNusTx, bytes_of("abcdef"));
    std::vector<std::uint8_t> two(2);
    // This read takes all of "abcdef" off the shared queue, hands out "ab" and keeps "cdef" inside
    // this handle.
    auto first = link->read(two);
    ASSERT_EQ(first.status, ReadStatus::Data);
    EXPECT_EQ(std::string(two.begin(), two.end()), "ab");
    mock.notify(kUart, kNusTx, bytes_of("xyz"));
    // The clone is read before the original is drained. It must get "xyz" from the queue and not
    // the four bytes left over in the other handle.
    EXPECT_EQ(read_text(*clone.value(), 3), "xyz");
    EXPECT_EQ(read_text(*link, 4), "cdef");

    // The clone writes to the same characteristic.
    ASSERT_TRUE(clone.value()->write_all(bytes_of("back")).ok());
    EXPECT_EQ(mock.writes(kUart, kNusRx), (std::vector<MockBlueZ::Write>{{bytes_of("back"), "command"}}));
}

// As a session uses a link: a reader thread on one clone, writers on others.
TEST_F(BleMock, ReaderAndWritersOnSeparateClones) {
    mock.load({{"devices", {uart_device(kUart, "Nordic_UART")}}});
    auto link = open_ok("uart");
    ASSERT_TRUE(link);
    auto reader_handle = link->try_clone();
    auto auto_send_handle = link->try_clone();
    ASSERT_TRUE(reader_handle.ok() && auto_send_handle.ok());

    std::string received;
    bool ended = false;
    // The thread owns its handle, so the clone is released when the thread's function object goes.
    // `received` and `ended` are shared by reference without a lock, which holds only because the
    // main thread looks at them after join().
    std::thread reader([&, t = std::move(reader_handle).value()] {
        std::vector<std::uint8_t> buffer(16);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto r = t->read(buffer);
            if (r.status == ReadStatus::Data) received.append(buffer.begin(), buffer.begin() + r.count);
            if (r.status == ReadStatus::End) {
                ended = true;
                return;
            }
        }
    });
    std::thread auto_send([t = std::move(auto_send_handle).value()] {
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(t->write_all(std::vector<std::uint8_t>(300, 'A')).ok());
    });
    // These 10-byte writes compete with the 300-byte writes of the other thread, so that a long
    // write could be interrupted between its two pieces if the clones did not take turns.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(link->write_all(std::vector<std::uint8_t>(10, 'B')).ok());
    for (int i = 0; i < 50; ++i) mock.notify(kUart, kNusTx, bytes_of("0123456789"));
    // The writers have to finish before the device is switched off, or their remaining writes
    // would fail. Switching it off is then what lets the reader thread leave its loop, so the
    // reader is joined last.
    auto_send.join();
    mock.power_off(kUart);
    reader.join();

    EXPECT_TRUE(ended);
    // Fifty notifications of 10 bytes make 500. They were queued before the switch-off, so the end
    // may not overtake them.
    EXPECT_EQ(received.size(), 500u);
    EXPECT_EQ(received.substr(0, 20), "01234567890123456789");
    // Each 300-byte write stays two pieces in a row, never split by another write.
    auto writes = mock.writes(kUart, kNusRx);
    // Twenty writes of 300 bytes give 40 pieces, and twenty of 10 bytes give 20 more.
    ASSERT_EQ(writes.size(), 60u);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        // A length of 244 marks the first piece of a long write, so the very next entry must be
        // its remaining 56 bytes of 'A'. A 'B' write or another 244-byte piece in between would
        // fail the comparison.
        if (writes[i].first.size() == 244) {
            // This has to stop the test, because the next line indexes one entry further.
            ASSERT_LT(i + 1, writes.size());
            EXPECT_EQ(writes[i + 1].first, std::vector<std::uint8_t>(56, 'A')) << i;
        }
    }
}

TEST_F(BleMock, DeviceSwitchedOffEndsTheStreamAfterQueuedData) {
    mock.load({{"devices", {uart_device(kUart, "Nordic_UART")}}});
    auto link = open_ok("uart");
    ASSERT_TRUE(link);
    mock.notify(kUart, kNusTx, bytes_of("last words"));
    mock.power_off(kUart);
    EXPECT_EQ(read_text(*link, 10), "last words");
    EXPECT_TRUE(reaches_end(*link));
    // A write after the end fails as a serial I/O error and does not end the program.
    auto w = link->write_all(bytes_of("late"));
    EXPECT_FALSE(w.ok());
    // EXPECT_FALSE lets the test run on, so the error is looked at only if there is one.
    if (!w.ok()) {
        EXPECT_EQ(w.error().code, "error.serial.io");
    }
}

TEST_F(BleMock, BlueZLeavingTheBusEndsTheStream) {
    mock.load({{"devices", {uart_device(kUart, "Nordic_UART")}}});
    auto link = open_ok("uart");
    ASSERT_TRUE(link);
    mock.kill();
    // The loss has to arrive as End. If the link reported Failed instead, reaches_end would keep
    // reading until its deadline and return false.
    EXPECT_TRUE(reaches_end(*link));
}

TEST_F(BleMock, BusGoingAwayEndsTheStream) {
    mock.load({{"devices", {uart_device(kUart, "Nordic_UART")}}});
    auto link = open_ok("uart");
    ASSERT_TRUE(link);
    mock.kill_bus();
    EXPECT_TRUE(reaches_end(*link));
    EXPECT_FALSE(link->write_all(bytes_of("x")).ok());
    link.reset();  // teardown on a dead bus returns
}

TEST_F(BleMock, LastHandleDroppedDisconnects) {
    mock.load({{"devices", {uart_device(kUart, "Nordic_UART")}}});
    auto link = open_ok("uart");
    ASSERT_TRUE(link);
    auto clone = link->try_clone();
    ASSERT_TRUE(clone.ok());
    link.reset();
    // The connection belongs to all handles together, so dropping the original while the clone
    // lives must leave it up.
    EXPECT_TRUE(device_state(kUart)["connected"]);
    clone = CommandError("error.serial.io", "dropped");  // destroys the last handle
    auto state = device_state(kUart);
    EXPECT_FALSE(state["connected"]);
    // Exactly one disconnect shows that the two handles did not each send their own.
    EXPECT_EQ(state["disconnects"], 1);
    // The device can be opened again.
    EXPECT_TRUE(open_ok("uart"));
}

TEST_F(BleMock, ScanListsDevicesStrongestFirst) {
    // The address is given in lower case but expected in capitals in the scan result. With no
    // signal value the device belongs at the end of the list.
    Json cached = {{"address", "c0:ff:ee:00:00:05"}, {"name", "Paired"}, {"known", true}};  // no RSSI
    Json weak = {{"address", "C0:FF:EE:00:00:01"}, {"name", "Weak"}, {"rssi", -80}};
    Json strong = {{"address", "C0:FF:EE:00:00:02"}, {"rssi", -40}};  // unnamed
    Json strong_too = {{"address", "C0:FF:EE:00:00:03"}, {"name", "Also"}, {"rssi", -40}};
    mock.load({{"devices", {cached, weak, strong, strong_too}}});

    const auto started = std::chrono::steady_clock::now();
    auto r = ble_scan(100);  // scans for the minimum of one second
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(r.ok()) << r.error().detail;
    // The requested 100 ms are raised to 1000. Only a lower bound is checked, since a loaded
    // machine may take longer.
    EXPECT_GE(took, 1000ms);
    const std::vector<BleDeviceRecord> expected = {
        {std::nullopt, "C0:FF:EE:00:00:02", -40},
        {"Also", "C0:FF:EE:00:00:03", -40},
        {"Weak", "C0:FF:EE:00:00:01", -80},
        {"Paired", "C0:FF:EE:00:00:05", std::nullopt},
    };
    EXPECT_EQ(r.value(), expected);
    auto state = mock.state();
    EXPECT_FALSE(state["discovering"]);
    EXPECT_EQ(state["discoveryStops"], 1);
}

TEST_F(BleMock, ScanOnPoweredOffAdapterReportsBlueZError) {
    // Here an adapter exists but is switched off, so BlueZ's own error must come through and not
    // "no Bluetooth adapter". Scan and open are expected to report it alike.
    mock.load({{"powered", false}});
    auto r = ble_scan(100);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), CommandError("error.ble.open", "org.bluez.Error.NotReady: Resource Not Ready"));
    auto o = open_ble("uart");
    ASSERT_FALSE(o.ok());
    EXPECT_EQ(o.error(), CommandError("error.ble.open", "org.bluez.Error.NotReady: Resource Not Ready"));
}
