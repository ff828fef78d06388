// The serial kind against pseudo-terminals: socat pairs stand in for a device
// on a cable, posix_openpt for a device that can be pulled many times over.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/transport/line_settings.h"
#include "core/transport/modem_lines.h"
#include "core/transport/open.h"
#include "core/transport/serial_port.h"
#include "tests/transport/test_support.h"

namespace tidewire::transport {
namespace {

using namespace testing;

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty_.ready()) << "socat could not make a pseudo-terminal pair"; }

    UniqueFd open_device() { return UniqueFd(::open(pty_.device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)); }

    PtyPair pty_;
};

// What a pseudo-terminal keeps of the settings: speed, stop bits, flow control
// and raw mode. It forces 8 data bits without parity (line_settings_test.cpp
// covers those).
TEST_F(SerialPortTest, AppliesLineSettings) {
    struct Case {
        SerialConfig asked;
        SerialConfig applied;
    };
    const Case cases[] = {
        {{115200, 8, 1, Parity::None, false, false}, {115200, 8, 1, Parity::None, false, false}},
        // Rates outside the classic table go through as they are.
        {{250000, 7, 2, Parity::Odd, false, false}, {250000, 7, 2, Parity::Odd, false, false}},
        {{1, 5, 1, Parity::Even, false, true}, {1, 5, 1, Parity::Even, false, true}},
        {{3000000, 6, 2, Parity::Even, true, false}, {3000000, 6, 2, Parity::Even, true, false}},
        // Both flow controls asked for: hardware wins.
        {{9600, 8, 1, Parity::None, true, true}, {9600, 8, 1, Parity::None, true, false}},
    };
    // A descriptor opened first still sees the settings after the exclusive open.
    UniqueFd observer(::open(pty_.port().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(observer);
    for (const auto& c : cases) {
        auto port = open(pty_.port(), c.asked);
        ASSERT_TRUE(port.ok()) << port.error().detail;
        auto seen = read_line_settings(observer.get());
        ASSERT_TRUE(seen.ok());
        const SerialConfig& got = seen->config;
        EXPECT_EQ(got.baud_rate, c.applied.baud_rate);
        EXPECT_EQ(got.stop_bits, c.applied.stop_bits);
        EXPECT_EQ(got.rtscts, c.applied.rtscts);
        EXPECT_EQ(got.xonxoff, c.applied.xonxoff);
        EXPECT_TRUE(seen->raw);
    }
}

TEST_F(SerialPortTest, BytesBothWaysThroughClones) {
    auto port = open(pty_.port(), default_config());
    ASSERT_TRUE(port.ok()) << port.error().detail;
    auto reader = port.value()->try_clone();
    ASSERT_TRUE(reader.ok());
    UniqueFd device = open_device();
    ASSERT_TRUE(device);

    ASSERT_TRUE(::write(device.get(), "hello\r\n", 7) == 7);
    EXPECT_EQ(text_of(read_bytes(*reader.value(), 7)), "hello\r\n");  // raw: no CR/LF translation

    // More than the pseudo-terminal buffers at once, so writing has to wait for the device.
    std::string block;
    for (int i = 0; block.size() < 200000; ++i) block += std::to_string(i) + ",";
    std::string received;
    std::thread device_side([&] { received = receive_text(device.get(), block.size(), 20s); });
    auto data = bytes_of(block);
    Status written = port.value()->write_all(data);
    device_side.join();
    ASSERT_TRUE(written.ok()) << written.error().detail;
    EXPECT_EQ(received, block);
}

// A device that takes nothing (flow control held, or nobody reading) makes the
// write fail once it has made no progress for a while, instead of hanging.
TEST_F(SerialPortTest, WriteThatNobodyTakesFailsInsteadOfHanging) {
    SerialConfig fast = default_config();
    fast.baud_rate = 3000000;  // the stall allowance shrinks with the line speed
    auto port = open(pty_.port(), fast);
    ASSERT_TRUE(port.ok()) << port.error().detail;
    std::vector<std::uint8_t> block(4 << 20, 'x');
    Status s = port.value()->write_all(block);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), CommandError("error.serial.io", "write timed out"));
}

TEST_F(SerialPortTest, SecondOpenIsBusyUntilTheLastCloneIsGone) {
    auto first = open(pty_.port(), default_config());
    ASSERT_TRUE(first.ok()) << first.error().detail;
    auto clone = first.value()->try_clone();
    ASSERT_TRUE(clone.ok());

    // Through the link and through the device node it points to alike.
    const std::string real_path = std::filesystem::canonical(pty_.port());
    for (const std::string& path : {pty_.port(), real_path}) {
        auto second = open(path, default_config());
        ASSERT_FALSE(second.ok()) << path;
        EXPECT_EQ(second.error(),
                  CommandError("error.serial.busy", "Device or resource busy: " + path +
                                                        " is already open in another program or Tidewire window"));
    }

    first.value().reset();
    EXPECT_FALSE(open(pty_.port(), default_config()).ok()) << "a clone still holds the port";
    clone.value().reset();
    auto again = open(pty_.port(), default_config());
    EXPECT_TRUE(again.ok()) << again.error().detail;
}

TEST_F(SerialPortTest, OpenFailuresByKind) {
    // A typed path may name a plain file.
    const std::string regular_file_ = "/tmp/tidewire-not-a-port-" + std::to_string(::getpid());
    { std::ofstream(regular_file_) << "x"; }
    struct Case {
        std::string path;
        CommandError expected;
    };
    const Case cases[] = {
        {"/dev/tidewire-no-such-port", {"error.serial.missing", "No such file or directory"}},
        {"COM3", {"error.serial.missing", "No such file or directory"}},
        {"/dev/null", {"error.serial.config", "/dev/null is a character device but not a serial port or terminal"}},
        {"/tmp", {"error.serial.io", "Is a directory"}},
        {regular_file_,
         {"error.serial.config",
          regular_file_ + " is not a character device (expected a serial port or pseudo-terminal)"}},
    };
    for (const auto& c : cases) {
        auto port = open(c.path, default_config());
        ASSERT_FALSE(port.ok()) << c.path;
        EXPECT_EQ(port.error(), c.expected) << c.path;
    }
    std::remove(regular_file_.c_str());
}

TEST_F(SerialPortTest, DeviceVanishingMidReadFailsTheRead) {
    auto port = open(pty_.port(), default_config());
    ASSERT_TRUE(port.ok()) << port.error().detail;
    std::atomic<int> reads{0};
    ReadResult last;
    std::thread reader([&] {
        std::vector<std::uint8_t> buffer(65536);
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        do {
            last = port.value()->read(buffer);
            ++reads;
        } while ((last.status == ReadStatus::Timeout || last.status == ReadStatus::Interrupted) &&
                 std::chrono::steady_clock::now() < deadline);
    });
    ASSERT_TRUE(wait_until([&] { return reads.load() > 0; }));
    pty_.unplug();
    reader.join();
    EXPECT_EQ(last.status, ReadStatus::Failed);
    EXPECT_FALSE(last.error.empty());
    // Later reads keep failing at once instead of offering empty timeouts.
    std::vector<std::uint8_t> buffer(16);
    EXPECT_EQ(port.value()->read(buffer).status, ReadStatus::Failed);
}

// A pseudo-terminal whose master this test holds: closing the master is the
// device being pulled out.
struct PulledDevice {
    UniqueFd master{::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)};
    std::string port;
    PulledDevice() {
        if (master && ::grantpt(master.get()) == 0 && ::unlockpt(master.get()) == 0) port = ::ptsname(master.get());
    }
};

TEST(SerialUnplug, EveryUnplugEndsTheReadWithAnErrorWithin100ms) {
    using Clock = std::chrono::steady_clock;
    Clock::duration slowest{};
    for (int cycle = 0; cycle < 50; ++cycle) {
        PulledDevice device;
        ASSERT_FALSE(device.port.empty());
        auto port = open(device.port, default_config());
        ASSERT_TRUE(port.ok()) << port.error().detail;

        std::atomic<int> reads{0};
        std::atomic<Clock::rep> failed_at{0};
        ReadResult last;
        std::thread reader([&] {
            std::vector<std::uint8_t> buffer(65536);
            const auto give_up = Clock::now() + kPatience;
            do {
                last = port.value()->read(buffer);
                ++reads;
            } while (last.status == ReadStatus::Timeout && Clock::now() < give_up);
            failed_at = Clock::now().time_since_epoch().count();
        });
        ASSERT_TRUE(wait_until([&] { return reads.load() > 0; }));
        const auto pulled = Clock::now();
        device.master.reset();
        reader.join();

        ASSERT_EQ(last.status, ReadStatus::Failed) << "cycle " << cycle;
        const auto latency = Clock::time_point(Clock::duration(failed_at.load())) - pulled;
        EXPECT_LT(latency, std::chrono::milliseconds(100)) << "cycle " << cycle;
        slowest = std::max(slowest, latency);
        std::vector<std::uint8_t> buffer(16);
        EXPECT_EQ(port.value()->read(buffer).status, ReadStatus::Failed) << "cycle " << cycle;
    }
    RecordProperty("slowest_unplug_us",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(slowest).count()));
}

TEST_F(SerialPortTest, PseudoTerminalHasNoModemLines) {
    auto port = open(pty_.port(), default_config());
    ASSERT_TRUE(port.ok()) << port.error().detail;
    SerialControl* control = port.value()->serial_control();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(to_json(read_modem_lines(control)).dump(), R"({"cts":null,"dsr":null,"ri":null,"dcd":null})");
}

}  // namespace
}  // namespace tidewire::transport
