/*
 * Drives the wave commands through the dispatcher, as a client would, and checks replies, error
 * shapes and exported files. Samples go straight into the application's store, and commands then
 * read or change that same store. Two kinds of failure are kept apart throughout: arguments of the
 * wrong shape answer with plain text and no command error, while well-formed requests that cannot
 * be met answer with a code and a detail. Exports go to a directory named by an environment
 * variable or to a host callback.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/application.h"
#include "app/dispatch.h"
#include "tests/wave/wave_test_util.h"

using namespace tidewire;
using namespace tidewire::app;

namespace {

// Gives each test its own application and dispatcher. The save directory variable belongs to the
// whole process, so it is cleared before and after each test to keep one test's exports from being
// steered by another.
class WaveCommands : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("TIDEWIRE_SAVE_DIR"); }
    void TearDown() override {
        unsetenv("TIDEWIRE_SAVE_DIR");
        // Tests that never asked for a directory leave dir_ empty and skip the removal.
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // Bypasses the command layer and passes no arrival time, so tests that check times call ingest
    // themselves with fixed ones.
    void feed(std::string_view text) {
        auto b = wave::fixtures::bytes(text);
        app_.wave_store->ingest(b);
    }

    // mkdtemp writes the unique suffix into the string it is given, which is why the pattern is a
    // mutable local. Call this once per test: dir_ remembers a single directory for TearDown.
    std::filesystem::path temp_dir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tw-wave-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        return dir_;
    }

    Application app_;
    // Must stay below app_: members are built in declaration order, and this one is constructed
    // from app_.commands.
    Dispatcher dispatcher_{app_.commands};
    std::filesystem::path dir_;
};

TEST_F(WaveCommands, ProtocolRejectsUnknownModes) {
    // Mode names are case-sensitive: the accepted spelling is lower case.
    Reply r = dispatcher_.call_sync("wave_protocol", {{"mode", "JSON"}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error_json(), Json::parse(R"({"code":"error.wave.protocol","params":{"detail":"JSON"}})"));
    EXPECT_TRUE(dispatcher_.call_sync("wave_protocol", {{"mode", "firewater"}}).ok());
    Reply sum = dispatcher_.call_sync("wave_summary", Json::object());
    EXPECT_EQ(sum.value()["protocol"], "firewater");
    // Only the accepted change counts; the rejected one left the generation at 0.
    EXPECT_EQ(sum.value()["generation"], 1);
}

TEST_F(WaveCommands, ViewAndCursor) {
    feed("a:1,2,3\n");
    Reply v = dispatcher_.call_sync("wave_view", {{"start", 0}, {"end", 0}, {"width", 10}, {"request", 5}});
    ASSERT_TRUE(v.ok()) << v.error_text();
    EXPECT_EQ(v.value()["request"], 5);
    EXPECT_EQ(v.value()["traces"].size(), 3u);

    struct Bad {
        Json args;
    };
    const Bad bad[] = {
        {{{"start", 5}, {"end", 4}, {"width", 10}, {"request", 1}}},
        {{{"start", 0}, {"end", 4}, {"width", 0}, {"request", 1}}},
        {{{"start", 0}, {"end", 4}, {"width", 32769}, {"request", 1}}},
    };
    for (const Bad& b : bad) {
        Reply r = dispatcher_.call_sync("wave_view", b.args);
        ASSERT_FALSE(r.ok()) << b.args.dump();
        EXPECT_EQ(r.error_json(), Json::parse(R"({"code":"error.wave.viewport","params":{"detail":""}})"));
    }
    // A missing argument answers with a bare string rather than an object with a code.
    Reply missing = dispatcher_.call_sync("wave_view", {{"start", 0}, {"end", 4}, {"request", 1}});
    EXPECT_EQ(missing.error_json(),
              Json("invalid args `width` for command `wave_view`: command wave_view missing required key width"));

    // The optional arguments: one round trip for a following chart.
    Reply both = dispatcher_.call_sync("wave_view", {{"start", -5},
                                                     {"end", 0},
                                                     {"width", 10},
                                                     {"request", 6},
                                                     {"latest", true},
                                                     {"summary", true},
                                                     {"packed", true}});
    ASSERT_TRUE(both.ok()) << both.error_text();
    // The embedded summary can be compared with a separate call because nothing is ingested
    // between the two.
    EXPECT_EQ(both.value()["summary"], dispatcher_.call_sync("wave_summary", Json::object()).value());
    // With `packed` a trace has x0, n, x and y32 in place of its list of points.
    EXPECT_EQ(both.value()["traces"][2], Json::parse(R"({"channel":2,"x0":0,"n":1,"x":null,"y32":"AABAQA=="})"));
    Reply wrong = dispatcher_.call_sync("wave_view",
                                        {{"start", 0}, {"end", 4}, {"width", 10}, {"request", 1}, {"packed", "yes"}});
    EXPECT_FALSE(wrong.ok());

    Reply c = dispatcher_.call_sync("wave_cursor", {{"sample", 0}});
    EXPECT_EQ(c.value(), Json::parse("[1, 2, 3]"));
    Reply neg = dispatcher_.call_sync("wave_cursor", {{"sample", -0.4}});
    EXPECT_EQ(neg.error_json(), Json::parse(R"({"code":"error.wave.viewport","params":{"detail":"-0.4"}})"));
}

// The reproducer of a view that once took the connection down: the widest
// allowed request over 64 busy channels answers a bounded number of points.
TEST_F(WaveCommands, WidestViewOverManyChannelsIsBounded) {
    ASSERT_TRUE(dispatcher_.call_sync("wave_protocol", {{"mode", "justfloat"}}).ok());
    constexpr int kChannels = 64, kSamples = 40000;
    // Each frame is 64 floats of four bytes plus four closing bytes, 260 bytes in all, so the
    // stream is about 10 MB.
    std::vector<std::uint8_t> stream;
    for (int f = 0; f < kSamples; ++f) {
        // The phase differs by channel and the factor 1 + f % 7 changes with every frame, so
        // neighbouring samples differ and buckets have distinct extremes to keep.
        for (int c = 0; c < kChannels; ++c)
            wave::fixtures::append_float(stream, static_cast<float>(std::sin(f * 0.01 + c) * (1 + f % 7)));
        stream.insert(stream.end(), {0x00, 0x00, 0x80, 0x7F});
    }
    app_.wave_store->ingest(stream);
    Reply v = dispatcher_.call_sync("wave_view", {{"start", 0}, {"end", kSamples}, {"width", 32768}, {"request", 1}});
    ASSERT_TRUE(v.ok()) << v.error_text();
    ASSERT_EQ(v.value()["traces"].size(), std::size_t{kChannels});
    std::size_t points = 0;
    for (const Json& t : v.value()["traces"]) points += t["points"].size();
    // Fewer than twice as many buckets as columns, 4 points each without gaps;
    // unclamped it would be every sample of every channel.
    EXPECT_LE(points, 2 * 4 * wave::kViewBucketBudget);
    // A second bound that does not depend on the budget constant: 64 * 40000 / 4 = 640000 points,
    // a quarter of the samples fed in.
    EXPECT_LT(points, std::size_t{kChannels} * kSamples / 4);
}

TEST_F(WaveCommands, ChannelSettingsRecord) {
    feed("a:1,2\n");
    Json summary = dispatcher_.call_sync("wave_summary", Json::object()).value();
    // Settings are written back as a whole record, so the test edits the one the summary returned;
    // leaving out a field such as the name is an error, as shown below.
    Json ch = summary["channels"][1];
    ch["name"] = "speed";
    ch["gain"] = 10;
    Reply ok = dispatcher_.call_sync("wave_channel", {{"index", 1}, {"channel", ch}});
    ASSERT_TRUE(ok.ok()) << ok.error_text();
    EXPECT_EQ(dispatcher_.call_sync("wave_summary", Json::object()).value()["channels"][1]["name"], "speed");
    // Gain applies when a sample is read, not when it is stored: the 2 ingested earlier now shows
    // as 2 * 10 = 20.
    EXPECT_EQ(dispatcher_.call_sync("wave_cursor", {{"sample", 0}}).value(), Json::parse("[1, 20]"));

    // Two channels exist, so index 2 is the first one out of range. The record itself is well
    // formed, hence a coded error.
    Reply bad = dispatcher_.call_sync("wave_channel", {{"index", 2}, {"channel", ch}});
    EXPECT_EQ(bad.error_json(), Json::parse(R"({"code":"error.wave.channel","params":{"detail":"2"}})"));

    Json no_name = ch;
    no_name.erase("name");
    Reply missing = dispatcher_.call_sync("wave_channel", {{"index", 1}, {"channel", no_name}});
    EXPECT_EQ(missing.error_json(), Json("invalid args `channel` for command `wave_channel`: missing field `name`"));
    Json text_gain = ch;
    text_gain["gain"] = "2";
    Reply wrong = dispatcher_.call_sync("wave_channel", {{"index", 1}, {"channel", text_gain}});
    ASSERT_FALSE(wrong.ok());
    // A null command error marks this as an argument error; the text only has to name the
    // offending field.
    EXPECT_EQ(wrong.command_error(), nullptr);
    EXPECT_NE(wrong.error_text().find("`gain`"), std::string::npos);
}

TEST_F(WaveCommands, PauseAndClear) {
    EXPECT_TRUE(dispatcher_.call_sync("wave_pause", {{"paused", true}}).ok());
    feed("a:1\n");
    Json sum = dispatcher_.call_sync("wave_summary", Json::object()).value();
    EXPECT_EQ(sum["paused"], true);
    // Frames that arrive while paused are not stored, so not even a channel is created for them.
    EXPECT_TRUE(sum["channels"].empty());
    EXPECT_TRUE(dispatcher_.call_sync("wave_clear", Json::object()).ok());
    // The clear accounts for the single step from 0; neither pausing nor the ignored frame moves
    // the generation.
    EXPECT_EQ(dispatcher_.call_sync("wave_summary", Json::object()).value()["generation"], 1);
}

TEST_F(WaveCommands, ExportWritesTheCsvFile) {
    feed("a:1,2.5\na:3\n");
    auto dir = temp_dir();
    setenv("TIDEWIRE_SAVE_DIR", dir.c_str(), 1);
    Reply r = dispatcher_.call_sync("wave_export_csv", {{"filename", "wave_1700000000000.csv"}});
    ASSERT_TRUE(r.ok()) << r.error_text();
    EXPECT_EQ(r.value(), true);
    // Binary mode keeps the CRLF line ends as written, so the comparison below sees the exact
    // bytes.
    std::ifstream in(dir / "wave_1700000000000.csv", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The second frame had one value, which leaves an empty cell after the comma, and the last row
    // has no line end. The \xBF escape stops at `i` because that is no hex digit; a header
    // starting with a to f would need a split literal.
    EXPECT_EQ(text.str(), "\xEF\xBB\xBFindex,CH1,CH2\r\n0,1,2.5\r\n1,3,");
}

TEST_F(WaveCommands, ExportThroughTheHost) {
    std::vector<SaveRequest> seen;
    Result<bool> answer = false;  // the user cancelled
    HostHooks hooks;
    // Both locals are captured by reference, so assigning `answer` later changes what the next
    // export gets. They are declared before the application and therefore outlive the hook it
    // holds.
    hooks.save_host = [&](const SaveRequest& req) {
        seen.push_back(req);
        return answer;
    };
    // The hooks go in at construction, so this test builds its own application instead of using
    // the fixture's.
    Application app(std::move(hooks));
    Dispatcher dispatcher(app.commands);
    auto b = wave::fixtures::bytes("a:1\n");
    app.wave_store->ingest(b);

    Reply cancelled = dispatcher.call_sync("wave_export_csv", {{"filename", "w.csv"}});
    ASSERT_TRUE(cancelled.ok());
    // Cancelling is a successful reply with the value false; only a failed save turns into an
    // error.
    EXPECT_EQ(cancelled.value(), false);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].filename, "w.csv");
    EXPECT_EQ(seen[0].content, "\xEF\xBB\xBFindex,CH1\r\n0,1");

    answer = CommandError("error.save", "disk full");
    Reply failed = dispatcher.call_sync("wave_export_csv", {{"filename", "w.csv"}});
    EXPECT_EQ(failed.error_json(), Json::parse(R"({"code":"error.save","params":{"detail":"disk full"}})"));
}

// The optional time arguments: both axes through the command layer.
TEST_F(WaveCommands, TimeAxisStatisticsAndHealth) {
    // Samples 0 and 1 share the first chunk and so the time 0; sample 2 comes 1.25 - 1.0 = 0.25 s
    // later.
    auto b = wave::fixtures::bytes("a:1,4\na:3\n");
    app_.wave_store->ingest(b, 1'000'000'000);
    auto later = wave::fixtures::bytes("a:5\n");
    app_.wave_store->ingest(later, 1'250'000'000);

    Reply v = dispatcher_.call_sync("wave_view",
                                    {{"start", 0.2}, {"end", 0.3}, {"width", 10}, {"request", 2}, {"axis", "time"}});
    ASSERT_TRUE(v.ok()) << v.error_text();
    // Only sample 2 lies within 0.2..0.3 s; sample 1 comes from widening the window by one before.
    EXPECT_EQ(v.value()["times"], Json::parse("[[1,0.0],[2,0.25]]"));
    Reply plain = dispatcher_.call_sync("wave_view", {{"start", 0}, {"end", 2}, {"width", 10}, {"request", 3}});
    EXPECT_FALSE(plain.value().contains("times"));

    // 0.2 s is 0.05 from sample 2 but 0.2 from sample 1, so the nearer one is read. Asking by time
    // gives the object form, while asking by sample gives a bare array unless `withTime` is set.
    EXPECT_EQ(dispatcher_.call_sync("wave_cursor", {{"time", 0.2}}).value(),
              Json::parse(R"({"sample":2,"time":0.25,"values":[5.0,null]})"));
    EXPECT_EQ(dispatcher_.call_sync("wave_cursor", {{"sample", 0}, {"withTime", true}}).value(),
              Json::parse(R"({"sample":0,"time":0.0,"values":[1.0,4.0]})"));
    EXPECT_EQ(dispatcher_.call_sync("wave_cursor", {{"sample", 1}}).value(), Json::parse("[3.0, null]"));

    Reply st = dispatcher_.call_sync("wave_stats", {{"start", 0}, {"end", 2}});
    ASSERT_TRUE(st.ok()) << st.error_text();
    // (1 + 3 + 5) / 3 = 3. The second channel got a value only in the first frame, so its other
    // two samples count as gaps.
    EXPECT_EQ(st.value()["channels"][0]["mean"], 3.0);
    EXPECT_EQ(st.value()["channels"][1]["gaps"], 2);
    Reply st_time = dispatcher_.call_sync("wave_stats", {{"start", 0.1}, {"end", 1}, {"axis", "time"}});
    EXPECT_EQ(st_time.value()["first"], 2);

    struct Bad {
        const char* command;
        Json args;
    };
    // The last entry shows that `withTime` does not replace a position: the cursor still needs a
    // sample or a time.
    const Bad bad[] = {
        {"wave_view", {{"start", 0}, {"end", 1}, {"width", 10}, {"request", 1}, {"axis", "seconds"}}},
        {"wave_stats", {{"start", 0}, {"end", 1}, {"axis", 3}}},
        {"wave_cursor", {{"time", "0.5"}}},
        {"wave_cursor", {{"withTime", true}}},
    };
    for (const Bad& c : bad) {
        Reply r = dispatcher_.call_sync(c.command, c.args);
        ASSERT_FALSE(r.ok()) << c.args.dump();
        EXPECT_EQ(r.command_error(), nullptr) << r.error_text();  // an argument error, as plain text
    }
    // The types are right and only the order of the limits is wrong, so this is a coded error,
    // unlike the table above.
    EXPECT_EQ(dispatcher_.call_sync("wave_stats", {{"start", 2}, {"end", 1}}).error_json(),
              Json::parse(R"({"code":"error.wave.viewport","params":{"detail":""}})"));

    Json health = dispatcher_.call_sync("wave_health", Json::object()).value();
    EXPECT_EQ(health["frames"], 3);
    EXPECT_EQ(health["droppedFrames"], 0);
    // The command takes no clock reading from the caller, so the rate at this moment cannot be
    // fixed and only its type is checked.
    EXPECT_TRUE(health["framesPerSecond"].is_number());

    auto dir = temp_dir();
    setenv("TIDEWIRE_SAVE_DIR", dir.c_str(), 1);
    ASSERT_TRUE(dispatcher_.call_sync("wave_export_csv", {{"filename", "t.csv"}, {"time", true}}).ok());
    std::ifstream in(dir / "t.csv", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "\xEF\xBB\xBFindex,time,CH1,CH2\r\n0,0.000000,1,4\r\n1,0.000000,3,\r\n2,0.250000,5,");
}

// A following view aligned on an edge trigger, and time anchors, in one answer.
TEST_F(WaveCommands, TriggeredViewAndTimeAnchors) {
    // A square wave of period 8 on channel 0: rising edges at 4, 12, 20, ...
    std::string text;
    for (int i = 0; i < 30; ++i) text += "a:" + std::to_string((i / 4) % 2) + "\n";
    feed(text);
    // With `latest`, start and end are offsets from the newest sample: -19..0 with newest 29 means
    // 10..29.
    const Json follow = {{"start", -19}, {"end", 0}, {"width", 100}, {"request", 1}, {"latest", true}};
    Json args = follow;
    // No edge is named, so rising applies. The edge at 28 has only one sample after it; post 5
    // admits edges up to 29 - 5 = 24.
    args.update({{"triggerChannel", 0}, {"triggerLevel", 0.5}, {"triggerPost", 5}, {"timeline", 4}});
    Reply v = dispatcher_.call_sync("wave_view", args);
    ASSERT_TRUE(v.ok()) << v.error_text();
    // The newest rising edge with 5 samples after it (newest is 29): 20; the
    // window 6..25 ends there (the view adds the point beyond either end).
    EXPECT_EQ(v.value()["trigger"], Json::parse(R"({"sample":20})"));
    const Json& points = v.value()["traces"][0]["points"];
    EXPECT_EQ(points.back()[0], 26);
    EXPECT_EQ(points.front()[0], 5);
    // The anchors cover the widened range 5..26 with both ends included: 5, 12, 19 and 26.
    EXPECT_EQ(v.value()["timeline"].size(), 4u);
    EXPECT_EQ(v.value()["timeline"][0][0], 5);
    EXPECT_EQ(v.value()["timeline"][3][0], 26);

    // Falling edges at 8, 16, 24: with post 5 the newest usable is 24.
    args["triggerEdge"] = "falling";
    // 24 is exactly the latest edge that leaves five samples after it, so the limit is inclusive.
    EXPECT_EQ(dispatcher_.call_sync("wave_view", args).value()["trigger"], Json::parse(R"({"sample":24})"));

    // No crossing of a level the signal never reaches: free running, trigger null.
    args["triggerLevel"] = 7;
    Reply free = dispatcher_.call_sync("wave_view", args);
    // A trigger that was asked for but not found is present as null; a request without one has no
    // such key at all, as checked below.
    EXPECT_TRUE(free.value()["trigger"].is_null());
    EXPECT_EQ(free.value()["traces"][0]["points"].back()[0], 29);
    EXPECT_FALSE(dispatcher_.call_sync("wave_view", follow).value().contains("trigger"));

    const Json bad[] = {
        {{"triggerChannel", -1}, {"triggerLevel", 0}},
        {{"triggerChannel", 0}},
        {{"triggerChannel", 0}, {"triggerLevel", 0}, {"triggerEdge", "up"}},
        {{"triggerChannel", 0}, {"triggerLevel", 0}, {"triggerPost", -3}},
        {{"timeline", 1}},
        {{"timeline", 5000}},
    };
    for (const Json& extra : bad) {
        // Each round starts from a fresh copy of the valid request, so the added arguments are the
        // sole cause of its failure.
        Json a = follow;
        a.update(extra);
        Reply r = dispatcher_.call_sync("wave_view", a);
        ASSERT_FALSE(r.ok()) << extra.dump();
        EXPECT_EQ(r.command_error(), nullptr) << r.error_text();
    }
}

}  // namespace
