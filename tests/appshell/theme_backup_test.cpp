/*
 * Exercises the theme record and the settings backup as real files in the config folder: a test
 * either runs a command and reads the bytes on disk, or plants bytes and asks for the answer. Both
 * suite names are aliases of one fixture, so each test starts in an empty temporary home and the
 * environment is put back afterwards. Comparing dumped text makes key order part of what is
 * checked.
 */
#include "app/settings_backup.h"
#include "app/theme_store.h"

#include "temp_home.h"

using namespace tidewire;
using namespace tidewire::app;
namespace fs = std::filesystem;

using ThemeStore = tidewire::testing::TempHome;
using SettingsBackup = tidewire::testing::TempHome;

TEST_F(ThemeStore, ThemeChangeWritesCompactJsonInKeyOrder) {
    ASSERT_TRUE(theme_change("dark", "#1c1c1e", "#e5e5e7").ok());
    EXPECT_EQ(read(config() / "theme.json"), R"({"theme":"dark","bg":"#1c1c1e","fg":"#e5e5e7"})");
    // Stored as received: no validation of the content on the way in.
    ASSERT_TRUE(theme_change("odd", "red", "").ok());
    EXPECT_EQ(read(config() / "theme.json"), R"({"theme":"odd","bg":"red","fg":""})");
}

TEST_F(ThemeStore, ThemeChangeWithoutFoldersWritesNothing) {
    unresolvable();
    // With HOME and the three XDG variables unset there is nowhere to write, and that still counts
    // as success.
    EXPECT_TRUE(theme_change("dark", "#000000", "#ffffff").ok());
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(ThemeStore, OversizedThemeRecordsAreRefused) {
    ASSERT_TRUE(theme_change("dark", "#1c1c1e", "#e5e5e7").ok());
    // A name of exactly the permitted length must be accepted. It then serves as the last good
    // record that the refusals below may not overwrite.
    const std::string at_limit(kThemeNameLimit, 'n');
    ASSERT_TRUE(theme_change(at_limit, std::string(kThemeColourLimit, 'c'), "#ffffff").ok());
    struct Case {
        std::string name, bg, fg, detail;
    };
    // Each case breaks a single field, so the detail has to name that one; 65 is the first length
    // over the limit of 64.
    const Case cases[] = {
        {std::string(100000, 'x'), "#000000", "#ffffff", "name is 100000 bytes long; at most 64 are kept"},
        {"dark", std::string(65, '#'), "#ffffff", "bg is 65 bytes long; at most 64 are kept"},
        {"dark", "#000000", std::string(1000, 'f'), "fg is 1000 bytes long; at most 64 are kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        Status s = theme_change(c.name, c.bg, c.fg);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error(), CommandError("error.theme.record", c.detail));
    }
    // The last record that fitted stays.
    EXPECT_EQ(Json::parse(read(config() / "theme.json"))["theme"], at_limit);
}

// A theme.json far larger than any record (from elsewhere) is not parsed.
TEST_F(ThemeStore, OversizedThemeFileGivesTheDefaults) {
    // The JSON is valid and both colours are well formed, so only the size of the file can lead to
    // the defaults.
    write(config() / "theme.json", R"({"bg":"#1c1c1e","fg":"#e5e5e7","theme":")" + std::string(100000, 'x') + R"("})");
    EXPECT_EQ(splash_colors().dump(), R"({"bg":"#ffffff","fg":"#1d1d1f"})");
}

TEST_F(ThemeStore, SplashColoursAreJudgedPerKey) {
    struct Case {
        const char* file;  // nullptr: no file
        const char* bg;
        const char* fg;
    };
    // A bad colour falls back alone: "#1c1c1" is a digit short, so bg becomes the default while fg
    // keeps its stored value. A file that is no JSON object loses both. Accepted digits keep their
    // letter case.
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
    // One value that is not a string, or text after the closing brace, rejects the whole file.
    // White space around the object is accepted, and of two equal keys the later value wins.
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
    // One value is itself JSON text. It has to stay an escaped string through the round trip, not
    // turn into a nested object.
    Json data = Json::parse(R"({"z":"1","serial.preferences.v2":"{\"language\":\"en\"}","a":""})");
    ASSERT_EQ(settings_backup(data), std::nullopt);
    EXPECT_EQ(read(config() / "settings.json"), data.dump());
    EXPECT_EQ(settings_restore(), data);
}

TEST_F(SettingsBackup, FailedBackupLeavesThePreviousFile) {
    write(config() / "settings.json", R"({"keep":"me"})");
    {
        // The 100000-byte value crosses the 4096-byte limit, so the write fails with EFBIG. The
        // block ends the limit before the old file is read back.
        tidewire::testing::FileSizeLimit limit(4096);
        EXPECT_EQ(settings_backup(Json{{"new", std::string(100000, 'x')}}), "File too large");
    }
    EXPECT_EQ(settings_restore().dump(), R"({"keep":"me"})");
}
