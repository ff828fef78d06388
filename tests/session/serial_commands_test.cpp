/*
 * Drives the application as its front end would: commands are called by name with JSON arguments
 * through a dispatcher, and the replies are compared with exact texts and shapes. Errors come in
 * two forms, a plain string when an argument cannot be read and an object with `code` and `params`
 * when a readable request is refused or fails. Each test gets a fresh application from the
 * fixture. Some tests run without any connection, while others open a TCP link to a loopback
 * listener and follow bytes in both directions, up to the waveform store. The capture test works
 * in a temporary folder chosen through an environment variable.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "app/application.h"
#include "app/dispatch.h"
#include "tests/session/recording_sink.h"
#include "tests/support/fd_io.h"
#include "tests/support/sockets.h"

using namespace tidewire;
using namespace tidewire::app;

namespace {

// `dispatcher` is built from `app.commands`, so `app` has to be declared before it; members are
// destroyed in reverse order, which lets the dispatcher go first.
struct Commands : ::testing::Test {
    Application app;
    Dispatcher dispatcher{app.commands};

    Reply call(const std::string& cmd, Json args) { return dispatcher.call_sync(cmd, std::move(args)); }

    // A complete, valid set of port settings with single keys replaced: `config({{"dataBits",
    // 300}})` changes that one value and keeps the other five, so a test fails for the value it
    // names and not for a missing field.
    static Json config(Json changes = Json::object()) {
        Json c = {{"baudRate", 115200}, {"dataBits", 8}, {"stopBits", 1},
                  {"parity", "none"},   {"rtscts", false}, {"xonxoff", false}};
        for (auto& [k, v] : changes.items()) c[k] = v;
        return c;
    }
    // A string error comes back without JSON quotes, so prefixes can be compared directly; an
    // object is dumped, which keeps failure messages readable.
    static std::string text_error(const Reply& r) {
        return r.error_json().is_string() ? r.error_json().get<std::string>() : r.error_json().dump();
    }
};

}  // namespace

// Arguments of the wrong shape are refused with a string that names both the argument and the
// command. No port is opened here, so the errors must come from reading the arguments and not from
// the link.
TEST_F(Commands, ArgumentErrorsArePlainTexts) {
    struct Case {
        const char* cmd;
        Json args;
        const char* prefix;
    };
    // Rows that end in a colon and a space leave the reason open; the others pin it as well. 256
    // and 300 are out of range for a byte, whose largest value is 255.
    const Case cases[] = {
        {"serial_write", {{"data", {1, 256}}}, "invalid args `data` for command `serial_write`: "},
        {"serial_open", {{"path", "X"}}, "invalid args `config` for command `serial_open`: command serial_open missing required key config"},
        {"serial_open", {{"path", "X"}, {"config", {{"baudRate", 9600}}}}, "invalid args `config` for command `serial_open`: missing field `dataBits`"},
        {"serial_open", {{"path", "X"}, {"config", config({{"dataBits", 300}})}}, "invalid args `config` for command `serial_open`: "},
        {"serial_configure_framing", {{"timeoutMs", 100}, {"rule", {{"kind", "slip"}}}, {"generation", 1}},
         "invalid args `rule` for command `serial_configure_framing`: unknown variant `slip`"},
        {"serial_configure_framing", {{"timeoutMs", 100}, {"rule", {{"kind", "delimiter"}, {"head", {1}}}}, {"generation", 1}},
         "invalid args `rule` for command `serial_configure_framing`: missing field `tail`"},
        {"serial_configure_framing", {{"timeoutMs", 100}, {"rule", {{"kind", "delimiter"}, {"head", {300}}, {"tail", Json::array()}}}, {"generation", 1}},
         "invalid args `rule` for command `serial_configure_framing`: "},
        {"serial_configure_framing", {{"timeoutMs", 100}, {"rule", nullptr}, {"generation", 1}},
         "invalid args `rule` for command `serial_configure_framing`: "},
        {"serial_auto_start", {{"data", {1}}, {"intervalMs", -1}, {"id", 1}}, "invalid args `intervalMs` for command `serial_auto_start`: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        auto r = call(c.cmd, c.args);
        ASSERT_FALSE(r.ok());
        ASSERT_TRUE(r.error_json().is_string()) << r.error_json();
        // `rfind` with start position 0 can match only at the very beginning, so a result of 0
        // means "starts with"; anything else gives `npos`.
        EXPECT_EQ(text_error(r).rfind(c.prefix, 0), 0u) << text_error(r);
    }
}

// Valid rules of each kind are accepted in turn, then two unusable settings are refused without
// disturbing the last accepted ones.
TEST_F(Commands, FramingConfiguration) {
    const Json rules[] = {
        {{"kind", "timeout"}},
        {{"kind", "delimiter"}, {"head", Json::array()}, {"tail", {13, 10}}},
        {{"kind", "fixed"}, {"length", 8}},
        {{"kind", "length"}, {"offset", 2}, {"width", 2}, {"bigEndian", true}, {"adjust", -3}},
    };
    // Counts up with each rule: the four calls carry generations 1 to 4, so the length rule, being
    // last, goes with 4.
    std::uint64_t gen = 1;
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.dump());
        auto r = call("serial_configure_framing", {{"timeoutMs", 20}, {"rule", rule}, {"generation", gen++}});
        ASSERT_TRUE(r.ok()) << text_error(r);
        EXPECT_TRUE(r.value().is_null());
    }
    // Each accepted call replaces the one before, so only the fourth rule is left. Its JSON fields
    // map to the arguments as offset 2, width 2, big-endian, adjust -3.
    auto settings = app.session.framing().get();
    EXPECT_EQ(settings.rule, session::FrameRule::length_field(2, 2, true, -3));
    EXPECT_EQ(settings.generation, 4u);

    // These arguments can be read, so the refusal is an object with a code and not a plain text.
    // The detail carries the timeout that was given, here 0.
    auto zero = call("serial_configure_framing", {{"timeoutMs", 0}, {"rule", rules[0]}, {"generation", 9}});
    EXPECT_EQ(zero.error_json().dump(), R"({"code":"error.serial.framing","params":{"detail":"0"}})");
    // A delimiter rule with neither head nor tail has nothing to split on. The timeout is
    // acceptable this time, so the code names the rule, though the detail still holds the timeout.
    auto empty = call("serial_configure_framing",
                      {{"timeoutMs", 60000},
                       {"rule", {{"kind", "delimiter"}, {"head", Json::array()}, {"tail", Json::array()}}},
                       {"generation", 9}});
    EXPECT_EQ(empty.error_json().dump(), R"({"code":"error.serial.frameRule","params":{"detail":"60000"}})");
    // Both refused calls carried generation 9; still seeing 4 shows that nothing of them was
    // stored.
    EXPECT_EQ(app.session.framing().get().generation, 4u);
}

// The settings are checked even for a TCP address, which has no use for them. Unlike `dataBits`
// 300 above, these values can be read as arguments, so they fail with `error.serial.config` and
// the path as detail. Parity names are matched exactly: `ODD` in capitals is refused.
TEST_F(Commands, OpenChecksTheSettingsForEveryKindOfAddress) {
    const Json bad[] = {config({{"dataBits", 4}}), config({{"stopBits", 0}}), config({{"baudRate", 0}}),
                        config({{"parity", "ODD"}}), config({{"parity", "mark"}})};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.dump());
        auto r = call("serial_open", {{"path", "TCP-C:127.0.0.1:8080"}, {"config", c}});
        EXPECT_EQ(r.error_json().dump(),
                  R"({"code":"error.serial.config","params":{"detail":"TCP-C:127.0.0.1:8080"}})");
    }
}

// Commands that need a link fail with `error.serial.closed`, while closing, stopping and the modem
// line commands succeed with nothing open, so a caller may issue them in any state.
TEST_F(Commands, WithoutAConnection) {
    EXPECT_EQ(call("serial_write", {{"data", {1, 2}}}).error_json().dump(),
              R"({"code":"error.serial.closed","params":{"detail":""}})");
    EXPECT_EQ(call("serial_auto_start", {{"data", {1}}, {"intervalMs", 10}, {"id", 1}}).error_json().dump(),
              R"({"code":"error.serial.closed","params":{"detail":""}})");
    // Empty data is reported ahead of the missing connection, which fixes the order of the two
    // checks.
    EXPECT_EQ(call("serial_auto_start", {{"data", Json::array()}, {"intervalMs", 10}, {"id", 1}}).error_json().dump(),
              R"({"code":"error.serial.io","params":{"detail":"empty data"}})");
    // Optional booleans: absent and null leave a line alone; without a port nothing happens.
    EXPECT_TRUE(call("serial_set", {{"dtr", true}, {"rts", nullptr}}).ok());
    EXPECT_EQ(call("serial_get", Json::object()).value().dump(), R"({"cts":null,"dsr":null,"ri":null,"dcd":null})");
    EXPECT_TRUE(call("serial_close", Json::object()).value().is_null());
    EXPECT_TRUE(call("serial_auto_stop", Json::object()).value().is_null());
}

// One link through its whole life: open, write, modem lines, close, and a write that must fail
// afterwards.
TEST_F(Commands, TcpLinkThroughTheDispatcher) {
    test_support::LoopbackListener listener;
    ASSERT_NE(listener.port(), 0);
    auto opened = call("serial_open", {{"path", "TCP-C:127.0.0.1:" + std::to_string(listener.port())}, {"config", config()}});
    ASSERT_TRUE(opened.ok()) << text_error(opened);
    EXPECT_TRUE(opened.value().is_null());
    // The open can succeed before this accept, because the system completes the handshake for a
    // listening socket on its own.
    auto server = listener.accept(std::chrono::seconds(10));
    ASSERT_GE(server.get(), 0);

    ASSERT_TRUE(call("serial_write", {{"data", {0x68, 0x69}}}).ok());
    EXPECT_EQ(test_support::read_up_to(server.get(), 2, std::chrono::seconds(10)),
              (std::vector<std::uint8_t>{0x68, 0x69}));
    // Modem lines mean nothing on a TCP link: set succeeds and does nothing, get knows nothing.
    EXPECT_TRUE(call("serial_set", {{"rts", true}}).ok());
    EXPECT_EQ(call("serial_get", Json::object()).value().dump(), R"({"cts":null,"dsr":null,"ri":null,"dcd":null})");
    EXPECT_TRUE(call("serial_close", Json::object()).ok());
    // After a close the answer is the same as if no port had ever been opened.
    EXPECT_EQ(call("serial_write", {{"data", {1}}}).error_json().dump(),
              R"({"code":"error.serial.closed","params":{"detail":""}})");
}

// Follows received text from the socket through the session into the waveform store. The sink is
// attached before the open so that no notice can be missed.
TEST_F(Commands, ReceivedSamplesReachTheWaveformStore) {
    auto sink = std::make_shared<session::testing::RecordingSink>();
    app.events.attach(sink);
    test_support::LoopbackListener listener;
    ASSERT_TRUE(call("serial_open", {{"path", "TCP-C:127.0.0.1:" + std::to_string(listener.port())}, {"config", config()}}).ok());
    auto server = listener.accept(std::chrono::seconds(10));
    ASSERT_GE(server.get(), 0);
    const std::string lines = "a:1,2\na:3,4\n";
    ASSERT_TRUE(test_support::write_all(server.get(), std::vector<std::uint8_t>(lines.begin(), lines.end())));
    // The bytes are handled on another thread, so the summary is meaningful only after this
    // notice.
    ASSERT_TRUE(sink->wait_named("wave:changed"));
    auto summary = call("wave_summary", Json::object());
    ASSERT_TRUE(summary.ok());
    EXPECT_EQ(summary.value()["detected"], "firewater");
    // Two channels because each line carries two values: `a:1,2` gives one sample to each, and
    // `a:3,4` the next.
    EXPECT_EQ(summary.value()["channels"].size(), 2u);
    call("serial_close", Json::object());
    // The application belongs to the fixture and outlives this local sink, so the sink is taken
    // off again, identified by its address.
    app.events.detach(sink.get());
}

// Reconnecting is off until asked for. The flag must be a real boolean: the string `yes` is
// refused as an argument error and not converted.
TEST_F(Commands, ReconnectSwitch) {
    EXPECT_FALSE(app.session.reconnect_enabled());
    ASSERT_TRUE(call("serial_reconnect", {{"enabled", true}}).ok());
    EXPECT_TRUE(app.session.reconnect_enabled());
    ASSERT_TRUE(call("serial_reconnect", {{"enabled", false}}).ok());
    EXPECT_FALSE(app.session.reconnect_enabled());
    auto bad = call("serial_reconnect", {{"enabled", "yes"}});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(text_error(bad).rfind("invalid args `enabled` for command `serial_reconnect`: ", 0), 0u);
}

// Without a path the capture goes to a new, dated file in the save folder; the
// three commands answer the contract's shapes.
TEST_F(Commands, CaptureStartStatusStop) {
    namespace fs = std::filesystem;
    // The process id keeps parallel runs apart. The folder is emptied first, in case an earlier
    // process with the same id left files that would change the names chosen below.
    const fs::path dir = fs::temp_directory_path() / ("tw-capture-cmd-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("TIDEWIRE_SAVE_DIR", dir.c_str(), 1);

    auto idle = call("capture_status", Json::object());
    ASSERT_TRUE(idle.ok());
    EXPECT_EQ(idle.value(), (Json{{"active", false}, {"path", nullptr}, {"bytes", 0}}));

    auto started = call("capture_start", {{"path", nullptr}, {"format", "text"}});
    ASSERT_TRUE(started.ok()) << text_error(started);
    const std::string path = started.value().get<std::string>();
    EXPECT_EQ(fs::path(path).parent_path(), dir);
    // Eight digits, six digits, and an extension that follows the format: `text` gives `.txt`,
    // `raw` gives `.bin`.
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(), std::regex(R"(capture_\d{8}_\d{6}\.txt)")))
        << path;
    // Starting while a capture runs is allowed and takes over: status and stop below name only the
    // second file, while the first stays on disk.
    auto again = call("capture_start", {{"path", nullptr}, {"format", "raw"}});  // same second: another name
    ASSERT_TRUE(again.ok());
    const std::string second = again.value().get<std::string>();
    EXPECT_NE(second, path);
    EXPECT_EQ(fs::path(second).extension(), ".bin");

    // No dialog in this host: the default folder's next name.
    auto chosen = call("capture_choose_path", {{"format", "raw"}});
    ASSERT_TRUE(chosen.ok()) << text_error(chosen);
    EXPECT_EQ(fs::path(chosen.value().get<std::string>()).parent_path(), dir);
    EXPECT_EQ(fs::path(chosen.value().get<std::string>()).extension(), ".bin");

    // Choosing a path above started nothing, so the status still names the second capture. No link
    // is open, hence 0 bytes.
    auto running = call("capture_status", Json::object());
    EXPECT_EQ(running.value(), (Json{{"active", true}, {"path", second}, {"bytes", 0}}));
    auto stopped = call("capture_stop", Json::object());
    EXPECT_EQ(stopped.value(), (Json{{"path", second}, {"bytes", 0}}));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::exists(second));

    // An unknown format, a relative path and a path that is not a string are each refused before
    // any file is involved, with the plain-text form of error.
    const std::pair<Json, const char*> bad[] = {
        {{{"path", nullptr}, {"format", "hex"}}, "invalid args `format` for command `capture_start`: "},
        {{{"path", "relative.bin"}, {"format", "raw"}}, "invalid args `path` for command `capture_start`: "},
        {{{"path", 7}, {"format", "raw"}}, "invalid args `path` for command `capture_start`: "},
    };
    for (const auto& [args, prefix] : bad) {
        auto r = call("capture_start", args);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(text_error(r).rfind(prefix, 0), 0u) << text_error(r);
    }
    // This path is absolute and well formed, so it passes the argument check and fails only when
    // the file is to be created: the folder `gone` does not exist and is not made. The error is
    // therefore an object with a code.
    auto missing = call("capture_start", {{"path", (dir / "gone" / "x.bin").string()}, {"format", "raw"}});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error_json()["code"], "error.capture");

    ::unsetenv("TIDEWIRE_SAVE_DIR");
    fs::remove_all(dir);
}
