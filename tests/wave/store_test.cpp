/*
 * Feeds protocol text and bytes into a WaveStore and checks what its readers report: summary(),
 * cursor(), sample_count() and the two counters. Parsed frames become samples at a shared index,
 * and a channel without a value in a frame gets a gap there. The revision moves with each stored
 * frame or accepted change, while the generation moves when the protocol changes or the store is
 * cleared. Tests that do not concern detection pick a fixed protocol first, since auto mode and a
 * connection reset add state of their own. The last test runs ingest and reads on two threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "core/wave/store.h"
#include "tests/wave/wave_test_util.h"

using namespace tidewire;
using namespace tidewire::wave;
using namespace tidewire::wave::fixtures;

namespace {

// The result says whether there is something new to show. It is false for a half line or for
// frames discarded while paused, and true when a protocol was detected without a sample being
// stored.
bool ingest(WaveStore& s, std::string_view text) {
    auto b = bytes(text);
    return s.ingest(b);
}

// A store in a fixed protocol, so that no detection or skip gets in the way.
std::unique_ptr<WaveStore> store_with(std::string_view mode) {
    auto s = std::make_unique<WaveStore>();
    // Leaving auto mode counts as a protocol change, so the store handed out is at generation 1,
    // with its revision still 0. The exact text in SummaryKeysInWireOrder relies on both.
    EXPECT_TRUE(s->set_protocol(mode).ok());
    return s;
}

// Returns a reference into the summary, so the summary has to outlive its use. A caller passing a
// temporary must copy the result in the same statement.
const Json& channel(const Json& summary, std::size_t i) { return summary["channels"][i]; }

TEST(Store, ChannelsAppearByPositionWithGaps) {
    auto s = store_with("firewater");
    ingest(*s, "junk:1\n");
    // Removes the channel made by the junk line, so the names and indexes checked below start
    // again from CH1 and 0.
    s->clear();
    const std::uint32_t rev = s->revision();
    ingest(*s, "a:1,2\na:3,4,5\na:6\n");
    Json sum = s->summary();
    ASSERT_EQ(sum["channels"].size(), 3u);
    EXPECT_EQ(channel(sum, 0)["name"], "CH1");
    EXPECT_EQ(channel(sum, 1)["name"], "CH2");
    EXPECT_EQ(channel(sum, 2)["name"], "CH3");
    EXPECT_EQ(channel(sum, 2)["color"], "#31975c");
    // CH3 first has a value in the second frame, so its base is sample 1. Its end is 3, one past
    // the last sample, although the third frame gave it nothing.
    EXPECT_EQ(channel(sum, 2)["base"], 1);
    EXPECT_EQ(channel(sum, 2)["end"], 3);
    EXPECT_EQ(s->sample_count(), 3u);
    EXPECT_EQ(s->revision(), rev + 3);
    // CH2's third sample is a gap: cursor null there, and `last` is null.
    auto cursor = s->cursor(2);
    ASSERT_TRUE(cursor.ok());
    EXPECT_EQ(cursor.value(), Json::parse("[6, null, null]"));
    EXPECT_TRUE(channel(sum, 1)["last"].is_null());
    EXPECT_EQ(channel(sum, 1)["mean"], 3.0);  // (2 + 4) / 2: gaps are not counted
    EXPECT_EQ(channel(sum, 0)["min"], 1.0);
    EXPECT_EQ(channel(sum, 0)["max"], 6.0);
    EXPECT_EQ(channel(sum, 0)["last"], 6.0);
}

TEST(Store, KeyedFramesFindTheirChannels) {
    auto s = store_with("json");
    ingest(*s, R"({"ch":{"temp":20}})");
    // The keys come in another order than the channels, yet temp stays channel 0 because a key is
    // looked up and not placed by position. rpm is new, so its base is 1.
    ingest(*s, R"({"ch":{"rpm":5,"temp":21}})");
    ingest(*s, R"({"v":[22,6,7]})");  // unkeyed: by position, creating CH3
    Json sum = s->summary();
    ASSERT_EQ(sum["channels"].size(), 3u);
    EXPECT_EQ(channel(sum, 0)["protocolKey"], "temp");
    EXPECT_EQ(channel(sum, 0)["name"], "temp");
    EXPECT_EQ(channel(sum, 1)["protocolKey"], "rpm");
    EXPECT_EQ(channel(sum, 1)["base"], 1);
    EXPECT_FALSE(channel(sum, 2).contains("protocolKey"));
    EXPECT_EQ(channel(sum, 2)["name"], "CH3");
    EXPECT_EQ(s->cursor(0).value(), Json::parse("[20, null, null]"));
    EXPECT_EQ(s->cursor(1).value(), Json::parse("[21, 5, null]"));
    EXPECT_EQ(s->cursor(2).value(), Json::parse("[22, 6, 7]"));
    // A keyed frame naming a new key after unkeyed channels appends after them.
    ingest(*s, R"({"ch":{"volt":3.5}})");
    sum = s->summary();
    ASSERT_EQ(sum["channels"].size(), 4u);
    EXPECT_EQ(channel(sum, 3)["name"], "volt");
    // volt starts at sample 3, and the three older channels get gaps there because this frame does
    // not name them.
    EXPECT_EQ(s->cursor(3).value(), Json::parse("[null, null, null, 3.5]"));
}

TEST(Store, SummaryKeysInWireOrder) {
    auto s = store_with("json");
    ingest(*s, R"({"ch":{"k":1.5}})");
    ingest(*s, R"({"v":[2]})");
    Json sum = s->summary();
    std::vector<std::string> keys;
    for (auto it = sum.begin(); it != sum.end(); ++it) keys.push_back(it.key());
    // The count of ignored values and the time span come after the fixed keys, for callers that look for them.
    EXPECT_EQ(keys, (std::vector<std::string>{"generation", "revision", "protocol", "detected", "paused", "channels",
                                              "ignoredValues", "time"}));
    // Compares the text itself, so key order and number format count as well. The mean is (1.5 +
    // 2) / 2 = 1.75, as the unkeyed 2 lands in channel k by position. The last time is not fixed
    // by the test and is copied from the summary.
    EXPECT_EQ(sum.dump(),
              R"({"generation":1,"revision":2,"protocol":"json","detected":null,"paused":false,"channels":[)"
              R"({"protocolKey":"k","name":"k","color":"#2784cc","visible":true,"gain":1.0,"offset":0.0,)"
              R"("base":0,"end":2,"min":1.5,"max":2.0,"mean":1.75,"last":2.0}],"ignoredValues":0,)"
              R"("time":{"first":0.0,"last":)" +
                  sum["time"]["last"].dump() + "}}");
}

TEST(Store, RingKeepsTheNewestMillionSamples) {
    auto s = store_with("justfloat");
    // One sample more than the ring holds, so exactly one, sample 0, has to be dropped.
    const std::size_t total = kRingLimit + 1;
    std::vector<std::uint8_t> data;
    // Each frame takes 8 bytes, one float and the 4-byte tail. The 65536-byte chunks below
    // therefore end between frames.
    data.reserve(total * 8);
    for (std::size_t i = 0; i < total; ++i) append(data, justfloat({static_cast<float>(i)}));
    for (std::size_t pos = 0; pos < data.size(); pos += 65536) {
        s->ingest(std::span(data).subspan(pos, std::min<std::size_t>(65536, data.size() - pos)));
    }
    Json ch = channel(s->summary(), 0);
    // Sample numbers are not shifted when old samples leave the ring: base moves up to 1 and end
    // still counts everything received.
    EXPECT_EQ(ch["base"], 1);
    EXPECT_EQ(ch["end"], total);
    // The statistics still include the dropped sample 0: min 0, mean over all.
    EXPECT_EQ(ch["min"], 0.0);
    EXPECT_EQ(ch["mean"], static_cast<double>(total - 1) / 2);
    EXPECT_TRUE(s->cursor(0).value()[0].is_null());
    EXPECT_EQ(s->cursor(1).value()[0], 1.0);
    EXPECT_EQ(s->cursor(static_cast<double>(total - 1)).value()[0], static_cast<double>(total - 1));
}

TEST(Store, PauseDiscardsFramesButKeepsParsing) {
    auto s = store_with("firewater");
    ingest(*s, "a:1\n");
    s->set_paused(true);
    const auto rev = s->revision();
    // The first line is complete and is discarded. The second has no line feed yet and stays in
    // the parser, which goes on running during a pause.
    EXPECT_FALSE(ingest(*s, "a:2\na:3"));
    EXPECT_EQ(s->revision(), rev);
    EXPECT_EQ(s->sample_count(), 1u);
    EXPECT_EQ(s->summary()["paused"], true);
    s->set_paused(false);
    // The half line received while paused completes now and is stored.
    EXPECT_TRUE(ingest(*s, "\n"));
    EXPECT_EQ(s->cursor(1).value(), Json::parse("[3]"));
    // Pausing counts as a change even when the flag stays the same.
    const auto r2 = s->revision();
    s->set_paused(false);
    EXPECT_EQ(s->revision(), r2 + 1);
}

TEST(Store, ChannelSettingsAreChecked) {
    auto s = store_with("firewater");
    ingest(*s, "a:1,2\n");
    const ChannelSettings good{"temp", "#A0b1C2", false, 2, 1};
    struct Case {
        const char* name;
        std::uint64_t index;
        ChannelSettings settings;
    };
    // Changes a single field of a valid setting, so each row can be refused for one reason alone.
    auto with = [&](auto change) {
        ChannelSettings c = good;
        change(c);
        return c;
    };
    // Two channels exist, so index 2 is the first bad one. The colour without a hash has seven
    // characters like a valid one, which a check of the length alone would let through.
    const Case bad[] = {
        {"gain 0", 0, with([](ChannelSettings& c) { c.gain = 0; })},
        {"gain -0", 0, with([](ChannelSettings& c) { c.gain = -0.0; })},
        {"gain NaN", 0, with([](ChannelSettings& c) { c.gain = std::nan(""); })},
        {"infinite offset", 0, with([](ChannelSettings& c) { c.offset = INFINITY; })},
        {"five digits", 0, with([](ChannelSettings& c) { c.color = "#12345"; })},
        {"letter G", 0, with([](ChannelSettings& c) { c.color = "#12345G"; })},
        {"no hash", 0, with([](ChannelSettings& c) { c.color = "1234567"; })},
        {"index = count", 2, good},
        {"huge index", 1ull << 63, good},
    };
    const auto rev = s->revision();
    const Json before = s->summary();
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        Status st = s->set_channel(c.index, c.settings);
        ASSERT_FALSE(st.ok());
        // The argument is the channel index as decimal text even when the gain, offset or colour
        // was at fault.
        EXPECT_EQ(st.error(), CommandError("error.wave.channel", std::to_string(c.index)));
    }
    EXPECT_EQ(s->revision(), rev);
    // A refused setting must leave no trace, neither a raised revision nor a partly changed
    // channel.
    EXPECT_EQ(s->summary(), before);

    ASSERT_TRUE(s->set_channel(1, good).ok());
    // An empty name falls back to the default CH1, and a negative gain is accepted; just zero and
    // non-finite gains are refused.
    ASSERT_TRUE(s->set_channel(0, {"", "#ffffff", true, -0.5, 3}).ok());
    EXPECT_EQ(s->revision(), rev + 2);
    Json sum = s->summary();
    EXPECT_EQ(channel(sum, 1)["name"], "temp");
    EXPECT_EQ(channel(sum, 1)["color"], "#A0b1C2");
    EXPECT_EQ(channel(sum, 1)["visible"], false);
    EXPECT_EQ(channel(sum, 0)["name"], "CH1");
    // Statistics stay raw; the cursor shows raw * gain + offset.
    EXPECT_EQ(channel(sum, 1)["max"], 2.0);
    // Sample 0 is 1 and 2: 1 * -0.5 + 3 = 2.5 and 2 * 2 + 1 = 5.
    EXPECT_EQ(s->cursor(0).value(), Json::parse("[2.5, 5]"));
}

TEST(Store, ProtocolChangeKeepsChannelsAndBumpsGeneration) {
    WaveStore s;
    Status st = s.set_protocol("JSON");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), CommandError("error.wave.protocol", "JSON"));
    EXPECT_EQ(s.generation(), 0u);
    // Choosing the current mode again does not raise the generation.
    ASSERT_TRUE(s.set_protocol("auto").ok());  // current mode: nothing happens
    EXPECT_EQ(s.generation(), 0u);
    ingest(s, "a:1\n");
    EXPECT_EQ(s.summary()["detected"], "firewater");
    ASSERT_TRUE(s.set_protocol("json").ok());
    EXPECT_EQ(s.generation(), 1u);
    Json sum = s.summary();
    EXPECT_EQ(sum["protocol"], "json");
    EXPECT_TRUE(sum["detected"].is_null());
    EXPECT_EQ(sum["channels"].size(), 1u);
}

TEST(Store, ClearStartsOverAndForgetsDetection) {
    WaveStore s;
    // Arms the skip, so x:0 below is dropped and a:1,2 is the first sample.
    s.reset_for_connection();
    ingest(s, "x:0\na:1,2\n");
    ingest(s, "a:3,4\n");
    s.set_paused(true);
    ASSERT_EQ(s.summary()["detected"], "firewater");
    const auto gen = s.generation(), rev = s.revision();
    s.clear();
    EXPECT_EQ(s.generation(), gen + 1);
    EXPECT_EQ(s.revision(), rev + 1);
    Json sum = s.summary();
    EXPECT_TRUE(sum["channels"].empty());
    EXPECT_TRUE(sum["detected"].is_null());
    EXPECT_EQ(sum["paused"], true);  // kept
    s.set_paused(false);
    // Fresh parser: no skip, detection again, CH1 from base 0.
    EXPECT_TRUE(ingest(s, "{\"v\":[7]}"));
    sum = s.summary();
    EXPECT_EQ(sum["detected"], "json");
    EXPECT_EQ(channel(sum, 0)["name"], "CH1");
    EXPECT_EQ(channel(sum, 0)["base"], 0);
}

TEST(Store, ReconnectKeepsTheSamples) {
    WaveStore s;
    ingest(s, "a:1\n");
    s.reset_for_connection();
    EXPECT_FALSE(ingest(s, "a:2"));  // nothing to show yet
    // The first line after the reset is dropped as possibly partial; the
    // detection alone is a change the interface shows.
    EXPECT_TRUE(ingest(s, "\n"));
    EXPECT_EQ(s.sample_count(), 1u);
    ingest(s, "a:3\n");
    EXPECT_EQ(s.sample_count(), 2u);
    // The skipped a:2 left no gap: a:3 takes index 1, right after the sample from before the
    // reset.
    EXPECT_EQ(s.cursor(1).value(), Json::parse("[3]"));
}

TEST(Store, ValuesBeyondFloatRangeAreStoredAsInfinity) {
    auto s = store_with("firewater");
    ingest(*s, "a:1e39,-1e39,3.4028235e38\n");
    Json sum = s->summary();
    // The sample itself became infinity, which JSON cannot express, so it is reported as null.
    EXPECT_TRUE(channel(sum, 0)["last"].is_null());
    // The statistics take the 64-bit values.
    EXPECT_EQ(channel(sum, 0)["max"], 1e39);
    EXPECT_EQ(channel(sum, 1)["min"], -1e39);
    EXPECT_EQ(channel(sum, 2)["last"], 3.4028234663852886e38);
    EXPECT_EQ(s->cursor(0).value(), Json::parse("[null, null, 3.4028234663852886e38]"));
}

TEST(Store, FloatRounding) {
    EXPECT_EQ(to_float32(1e39), std::numeric_limits<float>::infinity());
    EXPECT_EQ(to_float32(-1e39), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(to_float32(3.4028235e38), std::numeric_limits<float>::max());
    // This value lies exactly halfway between the largest float and 2^128, and the tie goes up to
    // infinity. The next line is just below halfway and rounds down to the largest float.
    EXPECT_EQ(to_float32(0x1.ffffffp+127), std::numeric_limits<float>::infinity());
    EXPECT_EQ(to_float32(0x1.fffffefp+127), std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isnan(to_float32(std::nan(""))));
    EXPECT_EQ(to_float32(0.1), 0.1f);
}

TEST(Store, IngestAndReadsFromManyThreads) {
    WaveStore s;
    std::atomic<bool> stop{false};
    // Despite its name, this thread does the writing; the reads run in the loop below on the
    // test's own thread.
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            std::string line = "a:" + std::to_string(i) + "," + std::to_string(-i) + "\n";
            ingest(s, line);
            // After each reset the next line is dropped as possibly partial, so fewer than 2000
            // samples are stored. The final check compares with sample_count() for that reason.
            if (i % 500 == 0) s.reset_for_connection();
        }
        stop = true;
    });
    int reads = 0;
    while (!stop) {
        (void)s.summary();
        auto v = s.view(0, 3000, 100, 1);
        ASSERT_TRUE(v.ok());
        (void)s.cursor(10);
        (void)s.snapshot();
        ++reads;
    }
    reader.join();
    EXPECT_GT(reads, 0);
    Json sum = s.summary();
    ASSERT_EQ(sum["channels"].size(), 2u);
    EXPECT_EQ(channel(sum, 0)["end"], s.sample_count());
}

}  // namespace
