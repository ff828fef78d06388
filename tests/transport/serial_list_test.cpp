#include <gtest/gtest.h>

#include "core/transport/serial_list.h"

namespace tidewire::transport {
namespace {

TEST(SerialList, UsbIdsAreFourUpperCaseHexDigits) {
    struct Case {
        unsigned id;
        const char* text;
    };
    const Case cases[] = {{0x10C4, "10C4"}, {0xEA60, "EA60"}, {0x483, "0483"}, {0, "0000"}, {0xffff, "FFFF"}};
    for (const auto& c : cases) EXPECT_EQ(usb_id_text(c.id), c.text);
}

TEST(SerialList, RecordKeysInOrderWithNulls) {
    PortRecord usb{"/dev/ttyUSB0", "Silicon Labs", "CP2102 USB to UART Bridge Controller", "10C4", "EA60"};
    EXPECT_EQ(to_json(usb).dump(),
              R"({"path":"/dev/ttyUSB0","manufacturer":"Silicon Labs",)"
              R"("friendlyName":"CP2102 USB to UART Bridge Controller","vendorId":"10C4","productId":"EA60"})");
    PortRecord builtin{"/dev/ttyS0", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(to_json(builtin).dump(),
              R"({"path":"/dev/ttyS0","manufacturer":null,"friendlyName":null,"vendorId":null,"productId":null})");
}

}  // namespace
}  // namespace tidewire::transport
