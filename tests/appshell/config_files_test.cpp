#include "app/config_files.h"

#include "temp_home.h"

using namespace tidewire::app;
namespace fs = std::filesystem;

using ConfigFiles = tidewire::testing::TempHome;

TEST_F(ConfigFiles, MovesALegacyFileAndDropsTheEmptyLegacyFolder) {
    write(legacy() / "theme.json", R"({"theme":"dark"})");
    auto path = config_path("theme.json");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, config() / "theme.json");
    EXPECT_EQ(read(*path), R"({"theme":"dark"})");
    EXPECT_FALSE(fs::exists(legacy()));
}

TEST_F(ConfigFiles, LegacyFolderWithOtherContentStays) {
    write(legacy() / "settings.json", "{}");
    write(legacy() / "webview" / "x", "storage");
    config_path("settings.json");
    EXPECT_TRUE(fs::exists(config() / "settings.json"));
    EXPECT_FALSE(fs::exists(legacy() / "settings.json"));
    EXPECT_TRUE(fs::exists(legacy() / "webview" / "x"));
}

TEST_F(ConfigFiles, ExistingConfigFileIsNotReplacedByTheLegacyCopy) {
    write(config() / "theme.json", "new");
    write(legacy() / "theme.json", "old");
    config_path("theme.json");
    EXPECT_EQ(read(config() / "theme.json"), "new");
    EXPECT_EQ(read(legacy() / "theme.json"), "old");
}

TEST_F(ConfigFiles, WriteReplacesTheFileAndLeavesNoTemporary) {
    ASSERT_EQ(write_config_file("settings.json", "one"), std::nullopt);
    ASSERT_EQ(write_config_file("settings.json", "two"), std::nullopt);
    EXPECT_EQ(read(config() / "settings.json"), "two");
    EXPECT_FALSE(fs::exists(config() / "settings.json.tmp"));
    EXPECT_EQ(read_config_file("settings.json"), "two");
}

TEST_F(ConfigFiles, FailedTemporaryWriteLeavesTheOldFile) {
    write(config() / "settings.json", "previous");
    fs::create_directories(config() / "settings.json.tmp");  // cannot be opened as a file
    auto err = write_config_file("settings.json", "next");
    ASSERT_TRUE(err);
    EXPECT_FALSE(err->empty());
    EXPECT_EQ(read(config() / "settings.json"), "previous");
}

TEST_F(ConfigFiles, FailedRenameIsReportedAndCleansUp) {
    write(config() / "settings.json" / "occupied", "x");  // the target is a non-empty folder
    auto err = write_config_file("settings.json", "next");
    ASSERT_TRUE(err);
    EXPECT_FALSE(fs::exists(config() / "settings.json.tmp"));
    EXPECT_EQ(read(config() / "settings.json" / "occupied"), "x");
}

TEST_F(ConfigFiles, UnresolvableFolders) {
    unresolvable();
    EXPECT_EQ(config_path("theme.json"), std::nullopt);
    EXPECT_EQ(write_config_file("theme.json", "{}"), "config dir unavailable");
    EXPECT_EQ(read_config_file("theme.json"), std::nullopt);
    EXPECT_EQ(log_dir(), std::nullopt);
}

TEST_F(ConfigFiles, RelativeXdgVariableFallsBackToHome) {
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    EXPECT_EQ(config_dir(), root / ".config" / "com.tidewire.app");
}
