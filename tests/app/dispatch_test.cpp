/*
 * Builds small command tables, runs them through a Dispatcher and checks the replies that come
 * back. A call travels by name and JSON arguments to a handler, whose readers either yield typed
 * values or end the call with an error text. Handlers can also return a CommandError or throw, and
 * both must reach the caller as an error reply. Most tests use the blocking call_sync; the one on
 * inline commands uses the callback form to queue many calls at once. The last tests pin the exact
 * text a Reply turns into.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "app/application.h"
#include "app/dispatch.h"
#include "app/version.h"

using namespace tidewire;
using namespace tidewire::app;

namespace {

// A table with one command per argument reader, echoing what it read.
CommandTable reader_table() {
    CommandTable t;
    t.add("serial_write", RunMode::Pooled, [](const Args& a) -> Reply {
        // Replies with the element count, so a caller can tell that the whole array was read: [0,
        // 255, 7] gives 3.
        auto bytes = a.bytes("data");
        return Json(bytes.size());
    });
    t.add("serial_open", RunMode::Pooled, [](const Args& a) -> Reply {
        auto path = a.text("path");
        // Read only for its check; the value is dropped. It comes after path, so a call missing
        // both keys is reported for path.
        a.object("config");
        return Json(path);
    });
    t.add("wave_view", RunMode::Pooled, [](const Args& a) -> Reply {
        double s = a.number("start");
        double e = a.number("end");
        auto w = a.u32("width");
        auto r = a.u32("request");
        return Json::array({s, e, w, r});
    });
    t.add("serial_set", RunMode::Pooled, [](const Args& a) -> Reply {
        // Keeps "not given" apart from false: an empty optional is echoed as null, a given value
        // as true or false.
        auto show = [](std::optional<bool> b) { return b ? Json(*b) : Json(nullptr); };
        return Json::array({show(a.opt_bool("dtr")), show(a.opt_bool("rts")), show(a.opt_bool("brk"))});
    });
    // Fails by throwing, while the next command fails by returning an error; the two take
    // different ways to the caller.
    t.add("explode", RunMode::Pooled, [](const Args&) -> Reply { throw std::runtime_error("boom"); });
    t.add("fails", RunMode::Task, [](const Args&) -> Reply { return CommandError("error.serial.busy", "in use"); });
    return t;
}

}  // namespace

TEST(Dispatch, UnknownCommandNamesIt) {
    CommandTable t;
    Dispatcher d(t);
    auto r = d.call_sync("no_such", Json::object());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error_json(), Json("Command no_such not found"));
}

TEST(Dispatch, ArgumentErrorTexts) {
    CommandTable t = reader_table();
    Dispatcher d(t);
    struct Case {
        const char* cmd;
        Json args;
        std::string expected_prefix;
    };
    // Number cases sit just past a limit: 256 is one more than a byte holds, and 4294967296 is
    // 2^32, one more than 32 unsigned bits hold.
    const Case cases[] = {
        {"serial_open", Json::object(),
         "invalid args `path` for command `serial_open`: command serial_open missing required key path"},
        // Arguments are read in order: the first missing key is the one named.
        {"serial_open", Json{{"path", "COM3"}},
         "invalid args `config` for command `serial_open`: command serial_open missing required key config"},
        {"serial_open", Json{{"path", 5}, {"config", Json::object()}},
         "invalid args `path` for command `serial_open`: invalid type: integer `5`, expected a string"},
        {"serial_write", Json{{"data", Json::array({1, 2, 256})}},
         "invalid args `data` for command `serial_write`: "},
        {"serial_write", Json{{"data", Json::array({-1})}}, "invalid args `data` for command `serial_write`: "},
        {"serial_write", Json{{"data", Json::array({1.5})}}, "invalid args `data` for command `serial_write`: "},
        {"serial_write", Json{{"data", "AA"}}, "invalid args `data` for command `serial_write`: invalid type: string"},
        {"wave_view", Json{{"start", 0}, {"end", 1}, {"width", 4294967296ull}, {"request", 1}},
         "invalid args `width` for command `wave_view`: "},
        {"wave_view", Json{{"start", "0"}, {"end", 1}, {"width", 1}, {"request", 1}},
         "invalid args `start` for command `wave_view`: "},
        {"serial_set", Json{{"dtr", "yes"}}, "invalid args `dtr` for command `serial_set`: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        auto r = d.call_sync(c.cmd, c.args);
        ASSERT_FALSE(r.ok());
        ASSERT_TRUE(r.error_json().is_string());
        // rfind with start position 0 can match only at the beginning, so 0 means the text starts
        // with the prefix and anything else is a mismatch. The rest of the message is left open.
        EXPECT_EQ(r.error_json().get<std::string>().rfind(c.expected_prefix, 0), 0u) << r.error_json();
    }
}

TEST(Dispatch, ReadersAcceptValidValues) {
    CommandTable t = reader_table();
    Dispatcher d(t);
    EXPECT_EQ(d.call_sync("serial_write", Json{{"data", Json::array({0, 255, 7})}}).value(), Json(3));
    EXPECT_EQ(d.call_sync("wave_view", Json{{"start", -1.5}, {"end", 2}, {"width", 32768}, {"request", 9}}).value(),
              Json::array({-1.5, 2.0, 32768, 9}));
    // Optional booleans: absent and null both mean "not given".
    EXPECT_EQ(d.call_sync("serial_set", Json{{"dtr", true}, {"rts", nullptr}}).value(),
              Json::array({true, nullptr, nullptr}));
}

TEST(Dispatch, FailedPooledJobBecomesTaskErrorAndStateStaysUsable) {
    CommandTable t = reader_table();
    Dispatcher d(t);
    auto r = d.call_sync("explode", Json::object());
    ASSERT_NE(r.command_error(), nullptr);
    // The exception's what() text ends up as the detail under the general code error.task.
    EXPECT_EQ(r.error_json(), (Json{{"code", "error.task"}, {"params", {{"detail", "boom"}}}}));
    // The same dispatcher must still serve calls after the throw. An empty data array is valid
    // input here.
    EXPECT_TRUE(d.call_sync("serial_write", Json{{"data", Json::array()}}).ok());
}

TEST(Dispatch, CommandErrorTravelsAsObject) {
    CommandTable t = reader_table();
    Dispatcher d(t);
    auto r = d.call_sync("fails", Json::object());
    EXPECT_EQ(r.error_json().dump(), R"({"code":"error.serial.busy","params":{"detail":"in use"}})");
}

TEST(Dispatch, InlineCommandsRunOneAtATime) {
    CommandTable t;
    std::atomic<int> running{0};
    std::atomic<int> overlap{0};
    t.add("slow", RunMode::Inline, [&](const Args&) -> Reply {
        // fetch_add returns the count before the increment, so a nonzero result means another call
        // was still inside the handler.
        if (running.fetch_add(1) != 0) overlap++;
        // Holds each call open for a while, so that overlapping runs would be noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        running.fetch_sub(1);
        return nullptr;
    });
    Dispatcher d(t);
    std::atomic<int> done{0};
    // The callbacks use done by reference, so the test must wait for all 20 before its locals go
    // away. The wait has no time limit: a lost callback would hang it.
    for (int i = 0; i < 20; ++i) d.call("slow", Json::object(), [&](Reply) { done++; });
    while (done < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(overlap.load(), 0);
}

TEST(Platform, InfoTellsTheTruth) {
    Application app;
    Dispatcher d(app.commands);
    auto r = d.call_sync("platform_info", Json::object());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().dump(), std::string(R"({"isWin":false,"isMac":false,"version":")") + kVersion + "\"}");
}

TEST(Dispatch, TextResultsTravelAsTheyAre) {
    CommandTable t;
    t.add("view", RunMode::Pooled, [](const Args&) -> Reply { return Reply::json_text(R"({"b":1,"a":[1.5,null]})"); });
    Dispatcher d(t);
    auto r = d.call_sync("view", Json::object());
    ASSERT_TRUE(r.ok());
    // Compared as text, so a reply that was parsed and written again with other spacing or key
    // order would fail.
    EXPECT_EQ(r.ok_text(), R"({"b":1,"a":[1.5,null]})");
    EXPECT_EQ(r.value()["b"], 1);  // parsed on demand, key order kept
    EXPECT_EQ(r.value().dump(), r.ok_text());
    EXPECT_EQ(Reply(Json{{"x", 2}}).ok_text(), R"({"x":2})");
}

TEST(Dispatch, EnvelopeIsWrittenOnceAsText) {
    struct Case {
        Reply reply;
        std::string id;
        std::string text;
    } cases[] = {
        {Reply::json_text(R"({"b":1,"a":[1.5,null]})"), "7", R"({"id":7,"ok":{"b":1,"a":[1.5,null]}})"},
        {Reply(Json{{"x", 2}}), "", R"({"ok":{"x":2}})"},
        {Reply(nullptr), "3", R"({"id":3,"ok":null})"},
        {Reply(CommandError("error.save", "disk full")), "4",
         R"({"id":4,"err":{"code":"error.save","params":{"detail":"disk full"}}})"},
        {Reply::text_error("Command x not found"), "", R"({"err":"Command x not found"})"},
    };
    // The id is put in as raw JSON text, so "7" becomes the number 7 without quotes; an empty id
    // leaves the field out. Success goes under ok, even when null, and failure under err, as an
    // object or a plain string.
    for (const auto& c : cases) EXPECT_EQ(c.reply.envelope(c.id), c.text);
}
