// Crash reports are written by processes that die: each case runs in a forked
// child and the parent reads the report it left.
#include "app/crash.h"

#include <pthread.h>
#include <signal.h>

#include <regex>
#include <stdexcept>
#include <thread>

#include "app/logging.h"
#include "temp_home.h"

using namespace tidewire;
using namespace tidewire::app;
namespace fs = std::filesystem;

namespace {

class CrashLog : public tidewire::testing::TempHome {
protected:
    void SetUp() override {
        // The "fast" style forks and runs the statement at once, so the child writes into the home
        // prepared here. The "threadsafe" style would start the test program again and run SetUp a
        // second time in the child.
        GTEST_FLAG_SET(death_test_style, "fast");
        TempHome::SetUp();
    }
    // In the child: the hook as start-up installs it.
    void arm() {
        // Runs inside EXPECT_DEATH, so the hook is installed in the child and the parent keeps its
        // own handlers.
        install_crash_hook();
        remember_crash_folder(logs());
    }
    std::string report() { return read(logs() / "crash.log"); }
};

// Ends at "thread=" so that each test can check the name itself. The version is spelled out, so
// the pattern has to change along with it.
const std::regex kHeader(R"(\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}\+00:00\] v1\.6\.1 linux-[a-z0-9_]+ thread=)");

int crash_line = 0;

}  // namespace

TEST_F(CrashLog, PanicWritesLocationAndMessage) {
    EXPECT_DEATH(
        {
            arm();
            crash_line = __LINE__ + 1;
            panic("store invariant broken");
        },
        "panicked at .*crash_test.cpp:[0-9]+:[0-9]+:\nstore invariant broken");
    std::string text = report();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, kHeader)) << text;
    // Nothing may stand in front of the header of the first entry.
    EXPECT_EQ(m.position(0), 0);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(thread=main\npanicked at .*crash_test\.cpp:\d+:\d+:\nstore invariant broken\n\n$)")))
        << text;
}

TEST_F(CrashLog, PanicOnANamedThreadNamesIt) {
    EXPECT_DEATH(
        {
            arm();
            std::thread t([] {
                // Linux allows 15 characters for a thread name, and this one has 13.
                pthread_setname_np(pthread_self(), "serial-reader");
                panic("reader");
            });
            t.join();
        },
        "reader");
    EXPECT_NE(report().find("thread=serial-reader\npanicked at "), std::string::npos) << report();
}

TEST_F(CrashLog, FatalSignalIsReported) {
    EXPECT_DEATH(
        {
            arm();
            raise(SIGSEGV);
        },
        "fatal signal SIGSEGV");
    std::string text = report();
    EXPECT_TRUE(std::regex_search(text, kHeader)) << text;
    EXPECT_NE(text.find("fatal signal SIGSEGV\n\n"), std::string::npos) << text;
}

TEST_F(CrashLog, UncaughtExceptionIsReportedOnce) {
    // An exception that leaves a thread's function ends in std::terminate, and the abort that
    // follows raises SIGABRT. Both could write an entry, hence the check that the signal is not
    // mentioned.
    EXPECT_DEATH(
        {
            arm();
            std::thread([] { throw std::runtime_error("escaped the job"); }).join();
        },
        "");
    std::string text = report();
    EXPECT_NE(text.find("\nescaped the job\n\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("SIGABRT"), std::string::npos) << "the abort after the report is not a second entry";
    // A new thread takes over the name of its creator on Linux. The report has a placeholder for a
    // thread that was not given a name of its own.
    EXPECT_NE(text.find("thread=<unnamed>"), std::string::npos) << text;
}

TEST_F(CrashLog, LargeCrashLogIsRotatedFirst) {
    write(logs() / "crash.log", std::string(1'048'576, 'c'));
    write(logs() / "crash.log.1", "older");
    EXPECT_DEATH(
        {
            arm();
            panic("after rotation");
        },
        "after rotation");
    // The full log has taken the place of the older crash.log.1, whose content was just five
    // bytes.
    EXPECT_EQ(fs::file_size(logs() / "crash.log.1"), 1'048'576u);
    std::string text = report();
    EXPECT_EQ(text.find('c', 0) == 0, false);
    // An entry's header starts with '[', so a count of one means that the new log holds a single
    // entry.
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), 1) << text;
}

TEST_F(CrashLog, FileLoggingOffWritesNoReport) {
    EXPECT_DEATH(
        {
            arm();
            set_file_logging(false);
            panic("silent");
        },
        "silent");
    EXPECT_FALSE(fs::exists(logs() / "crash.log"));
}
