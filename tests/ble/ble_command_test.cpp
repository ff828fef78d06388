// The ble_scan command as the interface calls it.
#include <gtest/gtest.h>

#include "app/application.h"
#include "tests/ble/mock_bluez.h"

using namespace tidewire;
using namespace tidewire::app;
using namespace tidewire::testing;

TEST(BleScanCommand, AnswersRecordsInKeyOrder) {
    MockBlueZ mock;
    // The weaker, unnamed device is loaded first. The answer puts -45 ahead of -70 and gives the
    // missing name as an explicit null, so the key is present in both records.
    mock.load({{"devices",
                {{{"address", "C0:FF:EE:00:00:01"}, {"rssi", -70}},
                 {{"address", "C0:FF:EE:00:00:02"}, {"name", "Nordic_UART"}, {"rssi", -45}}}}});
    Application application;
    Dispatcher dispatcher(application.commands);
    auto reply = dispatcher.call_sync("ble_scan", Json{{"ms", 100}});
    ASSERT_TRUE(reply.ok()) << reply.error_text();
    EXPECT_EQ(reply.value().dump(),
              R"([{"name":"Nordic_UART","address":"C0:FF:EE:00:00:02","rssi":-45},)"
              R"({"name":null,"address":"C0:FF:EE:00:00:01","rssi":-70}])");
}

TEST(BleScanCommand, ErrorsTravelAsCommandErrors) {
    // Without the override the system bus is used, and its address is pointed at a socket that
    // does not exist, so a real adapter on the machine cannot affect the result.
    unsetenv("TIDEWIRE_BLE_BUS");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tidewire-no-bus", 1);
    Application application;
    Dispatcher dispatcher(application.commands);
    auto no_adapter = dispatcher.call_sync("ble_scan", Json{{"ms", 4000}});
    ASSERT_FALSE(no_adapter.ok());
    EXPECT_EQ(no_adapter.error_json(),
              (Json{{"code", "error.ble.open"}, {"params", {{"detail", "no Bluetooth adapter"}}}}));
    auto missing = dispatcher.call_sync("ble_scan", Json::object());
    ASSERT_FALSE(missing.ok());
    // A missing argument is answered with a plain JSON string, unlike the object of code and
    // params for the failed scan above.
    EXPECT_EQ(missing.error_json(),
              Json("invalid args `ms` for command `ble_scan`: command ble_scan missing required key ms"));
}
