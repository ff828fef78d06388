/*
 * Checks the pieces of the serial port listing: USB id text, the JSON form of a port record, and
 * the map from devices to their by-id names. The first two compare exact strings. The last builds
 * a small device tree in the temporary folder, so it does not depend on connected hardware.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/transport/serial_list.h"

namespace tidewire::transport {
namespace {

TEST(SerialList, UsbIdsAreFourUpperCaseHexDigits) {
    struct Case {
        unsigned id;
        const char* text;
    };
    // 0x483 has three digits and must be padded to "0483"; zero still gives four digits.
    const Case cases[] = {{0x10C4, "10C4"}, {0xEA60, "EA60"}, {0x483, "0483"}, {0, "0000"}, {0xffff, "FFFF"}};
    for (const auto& c : cases) EXPECT_EQ(usb_id_text(c.id), c.text);
}

TEST(SerialList, RecordKeysInOrderWithNulls) {
    PortRecord usb{"/dev/ttyUSB0", "Silicon Labs", "CP2102 USB to UART Bridge Controller",
                   "10C4",         "EA60",         "/dev/serial/by-id/usb-Silicon_Labs_CP2102-if00-port0"};
    // Comparing the dumped text checks the order of the keys as well as their values.
    EXPECT_EQ(to_json(usb).dump(),
              R"({"path":"/dev/ttyUSB0","manufacturer":"Silicon Labs",)"
              R"("friendlyName":"CP2102 USB to UART Bridge Controller","vendorId":"10C4","productId":"EA60",)"
              R"("byId":"/dev/serial/by-id/usb-Silicon_Labs_CP2102-if00-port0"})");
    PortRecord builtin{"/dev/ttyS0", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(to_json(builtin).dump(),
              R"({"path":"/dev/ttyS0","manufacturer":null,"friendlyName":null,"vendorId":null,"productId":null,)"
              R"("byId":null})");
}

// A by-id folder as udev makes it: relative links to the devices. A dangling
// link (device gone) names nothing; of two names for one device the first wins.
TEST(SerialList, ByIdNamesMapDevicesToTheirStableNames) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("tidewire-byid-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, since create_symlink
    // fails on an existing name.
    fs::remove_all(root);
    fs::create_directories(root / "dev" / "serial" / "by-id");
    std::ofstream(root / "dev" / "ttyUSB0").put('x');
    std::ofstream(root / "dev" / "ttyACM0").put('x');
    fs::path dir = root / "dev" / "serial" / "by-id";
    // The target is relative to the link's own folder: two levels up from dev/serial/by-id is dev.
    fs::create_symlink("../../ttyUSB0", dir / "usb-FTDI_FT232R_A1-if00-port0");
    fs::create_symlink("../../ttyACM0", dir / "usb-STM_VCP_B2-if00");
    fs::create_symlink("../../ttyACM0", dir / "usb-STM_VCP_B2-if00-z");
    fs::create_symlink("../../ttyUSB9", dir / "usb-gone-if00");

    auto names = by_id_names(dir.string());
    // The map's keys are resolved device paths, so the expected ones are resolved too; the
    // temporary folder may itself lie behind a link.
    auto real = [&](const char* name) { return fs::canonical(root / "dev" / name).string(); };
    // Four links, less the dangling one and the second name for ttyACM0, leave two. The size is
    // checked before the lookups below, because operator[] adds a missing key.
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names[real("ttyUSB0")], (dir / "usb-FTDI_FT232R_A1-if00-port0").string());
    EXPECT_EQ(names[real("ttyACM0")], (dir / "usb-STM_VCP_B2-if00").string());
    EXPECT_TRUE(by_id_names((root / "missing").string()).empty());
    fs::remove_all(root);
}

}  // namespace
}  // namespace tidewire::transport
