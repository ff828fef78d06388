/*
 * Checks how configuration files are located, read and replaced inside a temporary home. Looking
 * up a path has a side effect: a file of that name in the legacy folder is moved over first,
 * unless the new folder already has one. A write goes to a temporary beside the target and is then
 * renamed onto it, so a failure at either step leaves the target alone and removes the temporary.
 * Failures are return values: a write gives an error text, or nullopt for success, while a lookup
 * or a read without a usable folder gives nullopt.
 */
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
    // Called for the move it makes, so the returned path is not used. The file under webview keeps
    // the legacy folder from being empty, and the folder has to stay.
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
    // The legacy copy is neither moved nor deleted when the new folder has its own file.
    EXPECT_EQ(read(legacy() / "theme.json"), "old");
}

TEST_F(ConfigFiles, WriteReplacesTheFileAndLeavesNoTemporary) {
    ASSERT_EQ(write_config_file("settings.json", "one"), std::nullopt);
    ASSERT_EQ(write_config_file("settings.json", "two"), std::nullopt);
    EXPECT_EQ(read(config() / "settings.json"), "two");
    EXPECT_TRUE(config_extras("settings.json").empty());
    EXPECT_EQ(read_config_file("settings.json"), "two");
    // Private to the user, like the rest of the folder's settings.
    EXPECT_EQ(fs::status(config() / "settings.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ConfigFiles, FailedTemporaryWriteLeavesTheOldFile) {
    write(config() / "settings.json", "previous");
    std::optional<std::string> err;
    {
        // Stops a file at 4096 bytes, well short of the 100,000 to be written. The inner scope
        // lifts the limit again before the checks, which is why `err` is declared outside it.
        tidewire::testing::FileSizeLimit limit(4096);
        err = write_config_file("settings.json", std::string(100000, 'x'));  // fails half-way
    }
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, "File too large");
    EXPECT_EQ(read(config() / "settings.json"), "previous");
    EXPECT_TRUE(config_extras("settings.json").empty());
}

// Temporaries of crashed writes go once they are an hour old; a young one may
// be another instance's write in progress and stays.
TEST_F(ConfigFiles, OldTemporariesAreSweptAway) {
    write(config() / "settings.json.tmp", "old fixed name");
    write(config() / "settings.json.tmp.Ab12Cd", "old");
    write(config() / "settings.json.tmp.Young1", "young");
    write(config() / "theme.json.tmp.Other1", "another file's");
    // Two hours is past the one-hour age limit. Young1 keeps the time of its creation, so its age
    // alone spares it, while Other1 is old enough but belongs to theme.json, which is not being
    // written here.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const char* name : {"settings.json.tmp", "settings.json.tmp.Ab12Cd", "theme.json.tmp.Other1"})
        fs::last_write_time(config() / name, old);
    ASSERT_EQ(write_config_file("settings.json", "{}"), std::nullopt);
    EXPECT_FALSE(fs::exists(config() / "settings.json.tmp"));
    EXPECT_FALSE(fs::exists(config() / "settings.json.tmp.Ab12Cd"));
    EXPECT_TRUE(fs::exists(config() / "settings.json.tmp.Young1"));
    EXPECT_TRUE(fs::exists(config() / "theme.json.tmp.Other1"));
}

TEST_F(ConfigFiles, FailedRenameIsReportedAndCleansUp) {
    // A file cannot be renamed onto a folder, so the temporary is written in full and the last
    // step is the one that fails.
    write(config() / "settings.json" / "occupied", "x");  // the target is a non-empty folder
    auto err = write_config_file("settings.json", "next");
    ASSERT_TRUE(err);
    EXPECT_TRUE(config_extras("settings.json").empty());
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
    // The XDG rules require an absolute path, so a relative value is ignored and not resolved
    // against the working directory.
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    EXPECT_EQ(config_dir(), root / ".config" / "com.tidewire.app");
}
