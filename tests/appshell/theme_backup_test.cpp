#include "app/settings_backup.h"
#include "app/theme_store.h"

#include "temp_home.h"

using namespace tidewire;
using namespace tidewire::app;
namespace fs = std::filesystem;

using ThemeStore = tidewire::testing::TempHome;
using SettingsBackup = tidewire::testing::TempHome;

TEST_F(ThemeStore, ThemeChangeWritesCompactJsonInKeyOrder) {
    theme_change("dark", "#1c1c1e", "#e5e5e7");
    EXPECT_EQ(read(config() / "theme.json"), R"({"theme":"dark","bg":"#1c1c1e","fg":"#e5e5e7"})");
    // Stored as received: no validation on the way in.
    theme_change("odd", "red", "");
    EXPECT_EQ(read(config() / "theme.json"), R"({"theme":"odd","bg":"red","fg":""})");
}

TEST_F(ThemeStore, ThemeChangeWithoutFoldersWritesNothing) {
    unresolvable();
    theme_change("dark", "#000000", "#ffffff");
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(ThemeStore, SplashColoursAreJudgedPerKey) {
    struct Case {
        const char* file;  // nullptr: no file
        const char* bg;
        const char* fg;
    };
    const Case cases[] = {
        {nullptr, "#ffffff", "#1d1d1f"},
        {R"({"bg":"#1c1c1e","fg":"#e5e5e7"})", "#1c1c1e", "#e5e5e7"},
        {R"({"bg":"#1C1C1E","fg":"#E5e5E7"})", "#1C1C1E", "#E5e5E7"},
        {R"({"bg":"#1c1c1","fg":"#e5e5e7"})", "#ffffff", "#e5e5e7"},
        {R"({"bg":"1c1c1e","fg":"#e5e5e7"})", "#ffffff", "#e5e5e7"},
        {R"({"bg":"#1c1c1g","fg":"#1c1c1e0"})", "#ffffff", "#1d1d1f"},
        {R"({"bg":123456,"fg":null})", "#ffffff", "#1d1d1f"},
        {R"(["#000000"])", "#ffffff", "#1d1d1f"},
        {"not json", "#ffffff", "#1d1d1f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(missing)");
        fs::remove_all(config());
        if (c.file) write(config() / "theme.json", c.file);
        Json got = splash_colors();
        EXPECT_EQ(got.dump(), Json({{"bg", c.bg}, {"fg", c.fg}}).dump());
    }
}

TEST_F(SettingsBackup, RestoreUsesABackupWholeOrNotAtAll) {
    struct Case {
        const char* file;
        const char* restored;  // dump of the answer
    };
    const Case cases[] = {
        {R"({"b":"2","a":"1"})", R"({"b":"2","a":"1"})"},
        {"\n{\"k\":\"v\"} ", R"({"k":"v"})"},
        {"\t\r\n {}", "{}"},
        {R"({"a":"1","n":2})", "null"},
        {R"({"a":"1","o":{}})", "null"},
        {R"({"a":"1"} x)", "null"},
        {R"({"a":"1")", "null"},
        {R"(["a"])", "null"},
        {R"("text")", "null"},
        {"", "null"},
        {R"({"a":"1","a":"2"})", R"({"a":"2"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        write(config() / "settings.json", c.file);
        EXPECT_EQ(settings_restore().dump(), c.restored);
    }
    fs::remove(config() / "settings.json");
    EXPECT_TRUE(settings_restore().is_null());
}

TEST_F(SettingsBackup, BackupWritesExactlyTheObjectInOrder) {
    Json data = Json::parse(R"({"z":"1","serial.preferences.v2":"{\"language\":\"en\"}","a":""})");
    ASSERT_EQ(settings_backup(data), std::nullopt);
    EXPECT_EQ(read(config() / "settings.json"), data.dump());
    EXPECT_EQ(settings_restore(), data);
}

TEST_F(SettingsBackup, FailedBackupLeavesThePreviousFile) {
    write(config() / "settings.json", R"({"keep":"me"})");
    fs::create_directories(config() / "settings.json.tmp");
    EXPECT_TRUE(settings_backup(Json::parse(R"({"new":"x"})")));
    EXPECT_EQ(settings_restore().dump(), R"({"keep":"me"})");
}
