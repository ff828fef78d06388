// Two instances on one home: two processes write settings backups in a loop
// while this one reads the file. A reader must only ever see a whole backup,
// and no write may fail because of the other.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings_backup.h"
#include "temp_home.h"

extern char** environ;

using namespace tidewire;
using namespace tidewire::app;
namespace fs = std::filesystem;

namespace {

// One backup of a writer: its id, its round, and a filler of a size that
// makes writes take a while; every member is checked by the reader.
Json backup(char writer, int round, std::size_t size) {
    return Json{
        {"writer", std::string(1, writer)}, {"round", std::to_string(round)}, {"filler", std::string(size, writer)}};
}

// True when `text` is a whole backup as written above.
bool whole_backup(const std::string& text) {
    Json doc = parse_settings_backup(text);
    if (!doc.is_object() || doc.size() != 3 || !doc.contains("writer") || !doc.contains("filler")) return false;
    const std::string writer = doc["writer"];
    const std::string filler = doc["filler"];
    return writer.size() == 1 && filler.find_first_not_of(writer[0]) == std::string::npos && !filler.empty();
}

std::string self_path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

pid_t spawn_writer(char writer, const std::string& size) {
    const std::string exe = self_path();
    std::vector<std::string> args = {exe, "--gtest_filter=ConcurrentWriterChild.WriterProcess"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string("TW_TEST_WRITER=") + writer);
    env.push_back("TW_TEST_WRITER_SIZE=" + size);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

using ConcurrentWriters = tidewire::testing::TempHome;

// The writer's side, run only in a process started by the test below (which
// hands it the shared home through the environment).
TEST(ConcurrentWriterChild, WriterProcess) {
    const char* writer = std::getenv("TW_TEST_WRITER");
    if (!writer) GTEST_SKIP() << "runs as a child of ConcurrentWriters.ReaderNeverSeesATornBackup";
    const std::size_t size = std::stoul(std::getenv("TW_TEST_WRITER_SIZE"));
    for (int round = 0; round < 40; ++round) {
        auto err = settings_backup(backup(writer[0], round, size));
        ASSERT_EQ(err, std::nullopt) << "round " << round;
    }
}

TEST_F(ConcurrentWriters, ReaderNeverSeesATornBackup) {
    ASSERT_EQ(settings_backup(backup('0', 0, 10)), std::nullopt);
    // One writer of 300 KB backups, one of 3 MB ones.
    const pid_t a = spawn_writer('a', "300000");
    const pid_t b = spawn_writer('b', "3000000");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);

    int reads = 0, torn = 0, missing = 0;
    std::vector<pid_t> running = {a, b};
    std::vector<int> statuses;
    while (!running.empty()) {
        auto text = read_config_file("settings.json");
        if (!text)
            ++missing;
        else if (!whole_backup(*text))
            ++torn;
        ++reads;
        std::erase_if(running, [&](pid_t pid) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) != pid) return false;
            statuses.push_back(status);
            return true;
        });
    }
    for (int status : statuses) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed: status " << status;
    }
    EXPECT_GT(reads, 10);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_TRUE(whole_backup(*read_config_file("settings.json")));
    EXPECT_TRUE(config_extras("settings.json").empty()) << "temporaries left behind";
}

}  // namespace
