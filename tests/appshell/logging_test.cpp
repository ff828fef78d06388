/*
 * Checks the log file, from the form of a line to rotation, and the level and file switch that are
 * stored as diagnostics. The tests log and then read Tidewire.log straight back, so they count on
 * a record being in the file when the logging call returns. A record that would take a non-empty
 * file past its size limit first has that file moved aside under a time-stamped name. Level,
 * switch and open log are shared by the whole process, so the fixture resets them before and after
 * a test.
 */
#include "app/logging.h"

#include <regex>

#include "temp_home.h"

using namespace tidewire;
using namespace tidewire::app;
namespace fs = std::filesystem;

namespace {

class Logging : public tidewire::testing::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        set_max_level(LogLevel::Info);
        set_file_logging(true);
    }
    void TearDown() override {
        close_log();
        set_max_level(LogLevel::Info);
        set_file_logging(true);
        TempHome::TearDown();
    }
    fs::path log_file() const { return logs() / "Tidewire.log"; }
    // Lists whatever is in the log folder besides the current file, including names that are not
    // rotations, so the tests can show that those are left alone. A directory has no fixed order,
    // hence the sort. As the stamps start with the year, the order by name is also the order by
    // age.
    std::vector<std::string> rotated() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(logs())) {
            auto name = e.path().filename().string();
            if (name != "Tidewire.log") out.push_back(name);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

const std::regex kRotatedName(R"(Tidewire_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.log)");

}  // namespace

TEST_F(Logging, LineFormatIsUtcDateTimeTargetLevelMessage) {
    open_log(logs());
    logger()->info("hello {}", 1);
    logger()->warn("careful");
    make_logger("tidewire_gtk")->error("broken");
    // Below the fixture's Info level. The comparison with an exact list would show it if it were
    // written.
    logger()->debug("hidden at info");
    std::string text = read(log_file());
    std::regex line(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[(\w+)\]\[(\w+)\] (.*))");
    std::vector<std::string> got;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        // regex_match has to cover the whole line, so text in front of the date fails as well.
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        got.push_back(m[1].str() + "|" + m[2].str() + "|" + m[3].str());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"tidewire_lib|INFO|hello 1", "tidewire_lib|WARN|careful",
                                             "tidewire_gtk|ERROR|broken"}));
}

TEST_F(Logging, FullFileRotatesBeforeTheRecordAndKeepsOneOlderRotation) {
    // Just short of the limit: opening leaves the file alone, but the record of about 400 bytes no
    // longer fits.
    write(log_file(), std::string(4'194'000, 'x'));
    write(logs() / "Tidewire_2020-01-01_00-00-00.log", "oldest");
    write(logs() / "Tidewire_2021-01-01_00-00-00.log", "older");
    write(logs() / "Tidewire_2019-01-01_00-00-00.log.bak", "kept");
    open_log(logs());
    EXPECT_EQ(read(log_file()).size(), 4'194'000u) << "not yet full: no rotation at open";

    logger()->info(std::string(360, 'r'));  // with its prefix, a line of about 400 bytes

    std::string current = read(log_file());
    // The record opens a new file, and none of the old content is carried over.
    EXPECT_EQ(current.find('x'), std::string::npos);
    EXPECT_NE(current.find(std::string(360, 'r')), std::string::npos);
    auto names = rotated();
    ASSERT_EQ(names.size(), 3u);
    // The .bak name does not count as a rotation and is kept. Of the real ones, 2021 stays beside
    // the new one, and 2020 is removed.
    EXPECT_EQ(names[0], "Tidewire_2019-01-01_00-00-00.log.bak");
    EXPECT_EQ(names[1], "Tidewire_2021-01-01_00-00-00.log");
    EXPECT_TRUE(std::regex_match(names[2], kRotatedName)) << names[2];
    // The size is unchanged, so the record that caused the rotation did not go into the old file.
    EXPECT_EQ(fs::file_size(logs() / names[2]), 4'194'000u);
}

TEST_F(Logging, OpeningAFullFileRotatesAndPrunesToTwo) {
    // A file of exactly the limit already counts as full and is rotated on opening, before
    // anything is logged.
    write(log_file(), std::string(kLogRotateBytes, 'x'));
    for (const char* n : {"Tidewire_2020-01-01_00-00-00.log", "Tidewire_2021-01-01_00-00-00.log",
                          "Tidewire_2022-01-01_00-00-00.log", "Tidewire_notastamp.log"}) {
        write(logs() / n, "old");
    }
    open_log(logs());
    EXPECT_EQ(fs::file_size(log_file()), 0u);
    auto names = rotated();
    // Two stamped rotations remain; a name that is not a rotation is left alone.
    ASSERT_EQ(names.size(), 3u);
    // Three old rotations and the new one make four, so 2020 and 2021 go. Digits sort before
    // letters, which puts the unstamped name last.
    EXPECT_EQ(names[0], "Tidewire_2022-01-01_00-00-00.log");
    EXPECT_TRUE(std::regex_match(names[1], kRotatedName));
    EXPECT_EQ(names[2], "Tidewire_notastamp.log");
}

TEST_F(Logging, OversizedRecordInAnEmptyFileIsWrittenWithoutRotation) {
    open_log(logs());
    // The record is larger than the limit by itself, so moving the empty file aside would not make
    // it fit. It is written whole and the file may exceed the limit.
    logger()->info(std::string(kLogRotateBytes + 10, 'z'));
    EXPECT_GT(fs::file_size(log_file()), kLogRotateBytes);
    EXPECT_TRUE(rotated().empty());
}

TEST_F(Logging, DiagLogPrefixesAndMapsLevelsLeniently) {
    open_log(logs());
    // An unknown level is written as INFO here, whereas log_configure refuses one. "debug" is
    // known and is dropped by the Info level.
    diag_log("verbose", "from the page");
    diag_log("debug", "dropped");
    diag_log("error", "bad");
    std::string text = read(log_file());
    EXPECT_NE(text.find("[tidewire_lib][INFO] [renderer] from the page\n"), std::string::npos);
    EXPECT_NE(text.find("[tidewire_lib][ERROR] [renderer] bad\n"), std::string::npos);
    EXPECT_EQ(text.find("dropped"), std::string::npos);
}

TEST_F(Logging, ConfigureRejectsUnknownLevelAndChangesNothing) {
    // The level is checked before anything is applied: `false` is a valid value, yet file logging
    // stays on and no file is stored.
    auto r = log_configure("trace", false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), CommandError("error.log.level", "trace"));
    EXPECT_EQ(max_level(), LogLevel::Info);
    EXPECT_TRUE(file_logging());
    EXPECT_FALSE(fs::exists(config() / "diagnostics.json"));
}

TEST_F(Logging, ConfigureStoresTheChoiceAndFileOffSilencesTheLog) {
    open_log(logs());
    ASSERT_TRUE(log_configure("warn", false).ok());
    EXPECT_EQ(read(config() / "diagnostics.json"), R"({"level":"warn","file":false})");
    // Even an error is held back while the file switch is off, although the log is still open.
    logger()->error("not written");
    EXPECT_EQ(read(log_file()).find("not written"), std::string::npos);
    // Turning the switch on again is enough; the next record reaches the same file without another
    // open_log.
    ASSERT_TRUE(log_configure("debug", true).ok());
    logger()->debug("now written");
    EXPECT_NE(read(log_file()).find("now written"), std::string::npos);
}

TEST_F(Logging, ConfigureWithUnwritableFolderKeepsTheNewState) {
    // With a plain file in its place the folder cannot be created, so storing fails. The level has
    // been applied all the same: the caller gets an error, and the new level is in effect.
    write(root / "config", "a file where the folder should be");
    auto r = log_configure("error", true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, "error.log.path");
    EXPECT_EQ(max_level(), LogLevel::Error);
}

TEST_F(Logging, DiagnosticsFileForms) {
    struct Case {
        const char* content;  // nullptr: no file
        LogLevel level;
        bool file;
        const char* rewritten;  // nullptr: the file is left as it was
    };
    // An object is repaired member by member: "yes" is no boolean and becomes true, the missing
    // level becomes info, and the result is written back. An unknown level word, or text that is
    // not JSON, changes neither the state nor the file. Even the valid false beside "loud" is not
    // taken over.
    const Case cases[] = {
        {nullptr, LogLevel::Info, true, nullptr},
        {R"({"file":"yes"})", LogLevel::Info, true, R"({"level":"info","file":true})"},
        {R"({"level":"debug","file":false})", LogLevel::Debug, false, R"({"level":"debug","file":false})"},
        {R"({"level":"loud","file":false})", LogLevel::Warn, true, R"({"level":"loud","file":false})"},
        {"not json", LogLevel::Warn, true, "not json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(missing)");
        fs::remove_all(config());
        // Differs from the Info default, so the check below can tell a level that was left alone
        // from one that was reset.
        set_max_level(LogLevel::Warn);  // what the facility started with
        set_file_logging(true);
        if (c.content) write(config() / "diagnostics.json", c.content);
        load_diagnostics();
        EXPECT_EQ(max_level(), c.content ? c.level : LogLevel::Info);
        EXPECT_EQ(file_logging(), c.file);
        if (c.rewritten) EXPECT_EQ(read(config() / "diagnostics.json"), c.rewritten);
        else EXPECT_FALSE(fs::exists(config() / "diagnostics.json"));
    }
}

TEST_F(Logging, LogFilePath) {
    // No log has been opened in this test, so the path is worked out from the folder and does not
    // need an existing file.
    auto p = log_file_path();
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.value(), (logs() / "Tidewire.log").string());
    unresolvable();
    auto none = log_file_path();
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().code, "error.log.path");
}
