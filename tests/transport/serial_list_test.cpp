#include <gtest/gtest.h>

#include "app/application.h"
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

// Whatever ports this machine has, the command answers records of that shape.
TEST(SerialList, CommandAnswersThePortRecords) {
    auto ports = list_serial_ports();
    ASSERT_TRUE(ports.ok()) << ports.error().detail;

    app::Application application;
    app::Dispatcher dispatcher(application.commands);
    app::Reply reply = dispatcher.call_sync("serial_list", Json::object());
    ASSERT_TRUE(reply.ok()) << reply.error_text();
    ASSERT_TRUE(reply.value().is_array());
    ASSERT_EQ(reply.value().size(), ports->size());
    for (std::size_t i = 0; i < ports->size(); ++i) {
        EXPECT_EQ(reply.value()[i], to_json(ports.value()[i]));
        EXPECT_EQ(reply.value()[i]["path"].get<std::string>().rfind("/dev/", 0), 0u);
    }
}

}  // namespace
}  // namespace tidewire::transport
