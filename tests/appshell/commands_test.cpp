// The shell's commands as the interface calls them: through the dispatcher.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/application.h"
#include "app/file_reveal.h"
#include "app/logging.h"
#include "app/save_file.h"
#include "app/version.h"
#include "temp_home.h"

using namespace tidewire;
using namespace tidewire::app;
namespace fs = std::filesystem;

namespace {

// Holds an Application and a Dispatcher built over its command table. Both are created by the
// first call() unless the test has already run start() with hooks of its own. The log level, the
// file switch, the open log and the environment belong to the process and not to the fixture, so
// SetUp puts them into a known state.
class ShellCommands : public tidewire::testing::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        // A save folder inherited from the environment would make the save commands write there
        // instead of asking the save_host hook.
        unsetenv("TIDEWIRE_SAVE_DIR");
        set_max_level(LogLevel::Info);
        set_file_logging(true);
        open_log(logs());
    }
    // The application with the host's hooks; a test that needs none just calls.
    void start(HostHooks hooks = {}) {
        app = std::make_unique<Application>(std::move(hooks));
        // The dispatcher is given the application's own command table, so the application must
        // exist first and outlive it.
        dispatcher = std::make_unique<Dispatcher>(app->commands);
    }
    void TearDown() override {
        // Takes down in the reverse order of start(): the dispatcher goes before the application
        // whose commands it uses.
        dispatcher.reset();
        app.reset();
        close_log();
        unsetenv("TIDEWIRE_SAVE_DIR");
        TempHome::TearDown();
    }
    Reply call(const std::string& cmd, Json args = Json::object()) {
        // Starts with empty hooks if nothing has been started yet. A test that needs hooks must
        // therefore call start() before its first call().
        if (!dispatcher) start();
        return dispatcher->call_sync(cmd, std::move(args));
    }
    std::string log_text() { return read(logs() / "Tidewire.log"); }

    std::unique_ptr<Application> app;
    std::unique_ptr<Dispatcher> dispatcher;
};

// Windows that record what app_ready and the reaper do to them.
class FakeWindows : public WindowHost {
public:
    explicit FakeWindows(std::vector<std::string> labels) : labels_(std::move(labels)) {}
    std::vector<std::string> labels() override {
        // Returns a copy made under the lock, so the caller can walk through it while the reaper
        // is closing windows.
        std::lock_guard lock(mutex_);
        return labels_;
    }
    Status show(const std::string& label) override { return record("show " + label); }
    Status focus(const std::string& label) override { return record("focus " + label); }
    Status close(const std::string& label) override {
        std::lock_guard lock(mutex_);
        // Unlike show and focus, closing changes the state as well: a later labels() no longer has
        // the window. A label that is not in the list removes nothing, yet the call is still
        // recorded and answered with success.
        std::erase(labels_, label);
        calls_.push_back("close " + label);
        return ok_status();
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    Status record(std::string what) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(what));
        return ok_status();
    }
    // Guards both vectors, because the reaper runs beside the command and the test reads from its
    // own thread.
    std::mutex mutex_;
    std::vector<std::string> labels_;
    std::vector<std::string> calls_;
};

// Polls every 10 ms for up to 20 seconds and returns as soon as the condition holds. The check
// after the loop catches a condition that came true during the last sleep.
bool wait_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace

TEST_F(ShellCommands, AppReadyShowsMainAndTheReaperClosesTheSplash) {
    auto windows = std::make_shared<FakeWindows>(std::vector<std::string>{"main", "splash"});
    // Atomic, so that the test does not depend on which thread runs the hook.
    std::atomic<bool> host_told = false;
    HostHooks hooks;
    hooks.on_app_ready = [&] { host_told = true; };
    hooks.windows = windows;
    start(std::move(hooks));
    auto r = call("app_ready");
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.value().is_null());
    EXPECT_TRUE(host_told);
    // The reply to app_ready does not wait for the reaper, so the test waits for the reaper's log
    // line before it looks at the recorded calls and the remaining windows.
    ASSERT_TRUE(wait_until([&] { return log_text().find("closed (late)") != std::string::npos; }));
    // The reaper runs beside app_ready: only show-before-focus is ordered.
    auto calls = windows->calls();
    // The close may land before, between or after the other two calls. Taking it out leaves a
    // sequence that is the same on every run.
    std::erase(calls, "close splash");
    EXPECT_EQ(calls, (std::vector<std::string>{"show main", "focus main"}));
    EXPECT_EQ(windows->labels(), std::vector<std::string>{"main"});
    std::string text = log_text();
    // Position of the last line whose order matters. The next such line has to be found further on
    // in the log.
    std::size_t at = 0;
    for (const char* line :
         {"app_ready: entered\n", "app_ready: webview windows = [\"main\", \"splash\"]\n", "app_ready: main.show ok\n",
          "app_ready: main.set_focus ok\n", "app_ready: window 'splash' closed (late)\n"}) {
        auto found = text.find(line);
        ASSERT_NE(found, std::string::npos) << line;
        // The reaper's line has to be present, but it may stand between the others, so it neither
        // is compared nor moves `at`.
        if (std::string(line).find("closed") == std::string::npos) {
            // The first comparison is against 0. It holds because the date, target and level of a
            // record stand before its message.
            EXPECT_GT(found, at) << line;
            at = found;
        }
    }
}

TEST_F(ShellCommands, AppReadyWithoutAMainWindowLogsIt) {
    HostHooks hooks;
    hooks.windows = std::make_shared<FakeWindows>(std::vector<std::string>{"splash"});
    start(std::move(hooks));
    // A missing main window is no error for the caller: the command succeeds and the log alone
    // tells of it.
    ASSERT_TRUE(call("app_ready").ok());
    EXPECT_NE(log_text().find("app_ready: main window NOT FOUND"), std::string::npos);
}

TEST_F(ShellCommands, LogCommands) {
    auto bad = call("log_configure", {{"level", "trace"}, {"file", true}});
    ASSERT_NE(bad.command_error(), nullptr);
    EXPECT_EQ(bad.error_json().dump(), R"({"code":"error.log.level","params":{"detail":"trace"}})");
    // Errors have two shapes. A command's own failure is an object with a code and params, as
    // above, while arguments that cannot be read give a plain string.
    EXPECT_EQ(call("log_configure", {{"level", "info"}}).error_json(),
              Json("invalid args `file` for command `log_configure`: command log_configure missing required key file"));
    ASSERT_TRUE(call("diag_log", {{"level", "warn"}, {"message", "m"}}).ok());
    EXPECT_NE(log_text().find("[WARN] [renderer] m"), std::string::npos);
    auto path = call("log_file");
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(path.value(), Json((logs() / "Tidewire.log").string()));
}

TEST_F(ShellCommands, ThemeAndSettingsCommands) {
    ASSERT_TRUE(call("theme_change", {{"name", "dark"}, {"bg", "#1c1c1e"}, {"fg", "#e5e5e7"}}).ok());
    EXPECT_EQ(call("get_splash_colors").value().dump(), R"({"bg":"#1c1c1e","fg":"#e5e5e7"})");
    // The colours sent along here are well formed, but the overlong name fails the command. The
    // next read still gives the dark theme's colours, so a refused change must not store part of
    // its values.
    auto long_name = call("theme_change", {{"name", std::string(100000, 'x')}, {"bg", "#000000"}, {"fg", "#ffffff"}});
    ASSERT_NE(long_name.command_error(), nullptr);
    EXPECT_EQ(long_name.command_error()->code, "error.theme.record");
    EXPECT_EQ(call("get_splash_colors").value().dump(), R"({"bg":"#1c1c1e","fg":"#e5e5e7"})");

    // With no backup stored yet, restoring answers null and not an error.
    EXPECT_TRUE(call("settings_restore").value().is_null());
    // `a` would be acceptable, but `n` is a number where a string is required. The call is refused
    // as a whole, and the check for settings.json shows that nothing was written for the good
    // member either.
    auto wrong = call("settings_backup", {{"data", {{"a", "1"}, {"n", 2}}}});
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error_json(),
              Json("invalid args `data` for command `settings_backup`: invalid type: integer `2`, expected a string"));
    EXPECT_FALSE(fs::exists(config() / "settings.json"));
    ASSERT_TRUE(call("settings_backup", {{"data", {{"b", "2"}, {"a", "1"}}}}).ok());
    // The members come back in the order they were sent, b before a. A backup that passed through
    // a sorted map would fail here.
    EXPECT_EQ(call("settings_restore").value().dump(), R"({"b":"2","a":"1"})");

    unresolvable();
    auto failed = call("settings_backup", {{"data", Json::object()}});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error_json(), Json("config dir unavailable"));
}

TEST_F(ShellCommands, BuildFacts) {
    EXPECT_EQ(call("distribution").value(), Json(TIDEWIRE_DISTRIBUTION));
    EXPECT_EQ(call("updater_configured").value(), Json(false));
    // Compared as text, so the order of the members is checked along with their values.
    EXPECT_EQ(call("platform_info").value().dump(),
              std::string(R"({"isWin":false,"isMac":false,"version":")") + kVersion + "\"}");
}

TEST(SaveFilter, ExtensionAndLabel) {
    const std::pair<const char*, const char*> cases[] = {
        {"wave_1.PNG", "png"}, {"report", ""}, {"serial-1.txt", "txt"}, {"a.tar.GZ", "gz"}, {"name.", ""},
    };
    // The extension is what follows the last dot, in lower case: a.tar.GZ gives gz. A name without
    // a dot, or one that ends in a dot, gives an empty string.
    for (const auto& [name, ext] : cases) EXPECT_EQ(save_filter_extension(name), ext) << name;
    EXPECT_EQ(save_filter_label("png"), "(*.png)");
}

TEST_F(ShellCommands, SavingThroughTheHost) {
    std::vector<std::string> asked;
    // Decides what the hook does next: false acts as a cancelled dialog, and nullopt makes it
    // return an error. The hook captures it by reference, so assigning to it between two calls
    // changes the next outcome.
    std::optional<bool> answer = false;
    HostHooks hooks;
    hooks.save_host = [&](const SaveRequest& r) -> Result<bool> {
        asked.push_back(r.filename + "=" + r.content);
        if (!answer) return CommandError("error.save", "disk full");
        return *answer;
    };
    start(std::move(hooks));
    auto cancelled = call("save_binary_file", {{"filename", "wave_1.png"}, {"content", {1, 2, 255}}});
    ASSERT_TRUE(cancelled.ok());
    // Cancelling is a successful reply with the value false, which the caller can tell apart from
    // a failed save.
    EXPECT_EQ(cancelled.value(), Json(false));
    answer = std::nullopt;
    auto failed = call("save_text_file", {{"filename", "a.txt"}, {"content", "héllo"}});
    EXPECT_EQ(failed.error_json().dump(), R"({"code":"error.save","params":{"detail":"disk full"}})");
    // The numbers 1, 2 and 255 reach the hook as three raw bytes, and the text reaches it as the
    // same UTF-8 that was sent.
    EXPECT_EQ(asked, (std::vector<std::string>{"wave_1.png=\x01\x02\xff", "a.txt=héllo"}));
    // 256 does not fit in a byte. The call fails before the hook is asked, so the count of
    // requests stays at two.
    auto bad = call("save_binary_file", {{"filename", "x.bin"}, {"content", {256}}});
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(ShellCommands, SaveDirWritesWithoutAskingAndReplaces) {
    fs::create_directories(root / "out");
    // Set here because SetUp clears the variable. No save_host hook is given in this test, so a
    // successful save shows that the folder is enough.
    setenv("TIDEWIRE_SAVE_DIR", (root / "out").c_str(), 1);
    // The old content is 100 bytes and the new one 3, so a file that was overwritten without being
    // cut to length would show leftovers.
    write(root / "out" / "serial.txt", std::string(100, 'o'));
    auto r = call("save_text_file", {{"filename", "serial.txt"}, {"content", "new"}});
    ASSERT_TRUE(r.ok()) << r.error_text();
    EXPECT_EQ(r.value(), Json(true));
    EXPECT_EQ(read(root / "out" / "serial.txt"), "new");
    // The folder part of the name is dropped: ../escape.txt is written as out/escape.txt and not
    // beside the save folder.
    auto escaped = call("save_text_file", {{"filename", "../escape.txt"}, {"content", "x"}});
    ASSERT_TRUE(escaped.ok());
    EXPECT_TRUE(fs::exists(root / "out" / "escape.txt"));
    EXPECT_FALSE(fs::exists(root / "escape.txt"));
}

// log_reveal drives the desktop's helpers; stand-ins on PATH record their arguments.
class LogReveal : public ShellCommands {
protected:
    void SetUp() override {
        ShellCommands::SetUp();
        bin = root / "bin";
        fs::create_directories(bin);
        const char* path = std::getenv("PATH");
        // Copied into a string before setenv below, since changing the variable can invalidate the
        // pointer that getenv returned.
        saved_path = path ? path : "";
        // Replaces PATH and does not extend it, so the desktop's real helpers are not found and
        // started by a test.
        setenv("PATH", bin.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        ShellCommands::TearDown();
    }
    // A helper that appends its arguments to <name>.args and exits with `code`.
    void helper(const std::string& name, int code) {
        fs::path script = bin / name;
        // The shell's printf repeats its format for every argument, which puts one argument on
        // each line, and >> keeps those of earlier calls. The script names /bin/sh in full and
        // otherwise uses the shell's built-ins, so it runs although PATH holds just the `bin`
        // folder.
        write(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + (root / (name + ".args")).string() + "'\nexit " +
                          std::to_string(code) + "\n");
        fs::permissions(script, fs::perms::owner_all);
    }
    // A helper that was not started has left no file, which the tests read as an empty string.
    std::string args_of(const std::string& name) { return read(root / (name + ".args")); }

    fs::path bin;
    std::string saved_path;
};

TEST_F(LogReveal, ShowsTheLogFileSelected) {
    helper("dbus-send", 0);
    helper("xdg-open", 0);
    logger()->info("something to show");
    ASSERT_TRUE(call("log_reveal").ok());
    // The newline in the middle requires the method name and the array to be consecutive arguments
    // of one call.
    EXPECT_NE(args_of("dbus-send")
                  .find("org.freedesktop.FileManager1.ShowItems\narray:string:file://" +
                        (logs() / "Tidewire.log").string() + "\n"),
              std::string::npos)
        << args_of("dbus-send");
    // dbus-send reported success, so the fallback must not have been started as well.
    EXPECT_EQ(args_of("xdg-open"), "");
}

TEST_F(LogReveal, WithoutAFileManagerServiceOpensTheFolder) {
    // Lets go of the file before it is removed, so that the command finds a log folder without a
    // log in it.
    close_log();
    fs::remove(logs() / "Tidewire.log");  // nothing logged yet
    // A failing dbus-send stands for a desktop without the file manager service. The folder then
    // goes to xdg-open, as a plain path and not as a file URI.
    helper("dbus-send", 1);
    helper("xdg-open", 0);
    ASSERT_TRUE(call("log_reveal").ok());
    // Without a log file the folder is what gets shown.
    EXPECT_NE(args_of("dbus-send").find("array:string:" + file_uri(logs()) + "\n"), std::string::npos);
    EXPECT_EQ(args_of("xdg-open"), logs().string() + "\n");
}

TEST_F(LogReveal, FailureIsAnError) {
    helper("dbus-send", 1);
    helper("xdg-open", 4);
    auto r = call("log_reveal");
    ASSERT_NE(r.command_error(), nullptr);
    EXPECT_EQ(r.command_error()->code, "error.log.reveal");
    // Both routes fail, and the error names the last one tried: the code 4 comes from xdg-open,
    // not the 1 from dbus-send.
    EXPECT_EQ(r.command_error()->detail, "xdg-open failed with exit code 4");
}

TEST(FileUri, EscapesWhatIsNotPlain) {
    // Slashes stay, the space becomes %20, and 日 becomes its three UTF-8 bytes, each escaped by
    // itself. The comma matters most, because dbus-send separates array elements with it: left
    // plain, it would split one path in two.
    EXPECT_EQ(file_uri("/home/a b/日,x.log"), "file:///home/a%20b/%E6%97%A5%2Cx.log");
}
