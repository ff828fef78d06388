// The update commands as the interface calls them, in a build without update
// settings (the default): nothing is fetched and no address but the release
// page can be opened.
#include <gtest/gtest.h>

#include "app/application.h"
#include "app/update/config.h"

using namespace tidewire;
using namespace tidewire::app;

namespace {

class UpdateCommands : public ::testing::Test {
protected:
    void SetUp() override {
        if (update::build_config().configured()) GTEST_SKIP() << "this build has update settings";
    }
    Reply call(const std::string& cmd, Json args = Json::object()) {
        return dispatcher.call_sync(cmd, std::move(args));
    }

    Application app;
    Dispatcher dispatcher{app.commands};
};

TEST_F(UpdateCommands, AnUnconfiguredBuildSaysSoAndFetchesNothing) {
    EXPECT_EQ(call("updater_configured").value(), Json(false));
    auto check = call("update_check");
    ASSERT_TRUE(check.command_error());
    EXPECT_EQ(check.command_error()->code, "error.update");
    EXPECT_NE(check.command_error()->detail.find("not configured"), std::string::npos);
    auto install = call("update_install");
    ASSERT_TRUE(install.command_error());
    EXPECT_NE(install.command_error()->detail.find("check for updates first"), std::string::npos);
}

TEST_F(UpdateCommands, OpenUrlOpensNothingButTheReleasePage) {
    for (const char* url : {"https://evil.example/", "https://tidewire.app/releases.evil.example", "file:///etc/passwd",
                            "https://tidewire.app/releasesx"}) {
        auto r = call("open_url", {{"url", url}});
        ASSERT_TRUE(r.command_error()) << url;
        EXPECT_EQ(r.command_error()->code, "error.update");
        EXPECT_EQ(r.command_error()->detail, "Invalid release URL");
    }
    EXPECT_FALSE(call("open_url", Json::object()).ok());  // the address is required
}

}  // namespace
