/*
 * Checks that the serial_list command answers the same records, in the same order, as a direct
 * call of list_serial_ports converted with to_json.
 */
#include <gtest/gtest.h>

#include "app/application.h"
#include "core/transport/serial_list.h"

namespace tidewire::transport {
namespace {

// Whatever ports this machine has, the command answers records of that shape.
TEST(SerialList, CommandAnswersThePortRecords) {
    auto ports = list_serial_ports();
    ASSERT_TRUE(ports.ok()) << ports.error().detail;

    app::Application application;
    app::Dispatcher dispatcher(application.commands);
    app::Reply reply = dispatcher.call_sync("serial_list", Json::object());
    ASSERT_TRUE(reply.ok()) << reply.error_text();
    ASSERT_TRUE(reply.value().is_array());
    // The sizes must agree before the loop indexes both lists with one counter.
    ASSERT_EQ(reply.value().size(), ports->size());
    for (std::size_t i = 0; i < ports->size(); ++i) {
        EXPECT_EQ(reply.value()[i], to_json(ports.value()[i]));
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(reply.value()[i]["path"].get<std::string>().rfind("/dev/", 0), 0u);
    }
}

}  // namespace
}  // namespace tidewire::transport
