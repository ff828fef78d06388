/*
 * Tests the path from reader events to the events a page sees, in two steps. The batch is tested
 * alone first: how pieces, frames and end markers merge, and where merging stops. Then a fixture
 * feeds reader events with made-up times into a pipeline and reads what a recording sink received,
 * so the spacing of data events, the order at a failure and the waveform notices are checked
 * without sleeping.
 */
#include <gtest/gtest.h>

#include "core/session/receive_batch.h"
#include "core/session/receive_pipeline.h"
#include "tests/session/item_builders.h"
#include "tests/session/recording_sink.h"

using namespace tidewire;
using namespace tidewire::session;
using namespace tidewire::session::testing;
using namespace std::chrono_literals;

namespace {

using Clock = ReceivePipeline::Clock;
const Clock::time_point t0 = Clock::time_point{} + 1h;

std::string show(const ReceiveItems& items) { return to_json(items).dump(); }

class CountingWave : public WaveFeed {
public:
    void reset_for_connection() override {}
    bool ingest(std::span<const std::uint8_t> bytes) override {
        ingested += bytes.size();
        // True on each call, so every chunk counts as a change of the store, which the notice test
        // relies on.
        return true;
    }
    std::size_t ingested = 0;
};

}  // namespace

TEST(ReceiveBatch, Coalescing) {
    struct Case {
        const char* name;
        ReceiveItems pushes;
        ReceiveItems expected;
    };
    // In the second case, frame 4 turns from a piece and a marker into one frame of 2 bytes and
    // joins the frames item before it: data 9, 1, 2, lengths 1 and 2, id 4. This needs equal idle
    // values and generations; the two cases after it show each of them differing.
    const Case cases[] = {
        {"a frame begun and ended in the batch becomes one frames item",
         {partial({1}, 4), partial({2}, 4), end_marker(4, true)},
         {frames_item({1, 2}, 4, {2}, true)}},
        {"and merges into a frames item before it",
         {frames_item({9}, 3, {1}, true), partial({1, 2}, 4), end_marker(4, true)},
         {frames_item({9, 1, 2}, 4, {1, 2}, true)}},
        {"frames items of another idle value stay apart",
         {frames_item({9}, 3, {1}, false), partial({1}, 4), end_marker(4, true)},
         {frames_item({9}, 3, {1}, false), frames_item({1}, 4, {1}, true)}},
        {"frames items of another generation stay apart",
         {frames_item({9}, 3, {1}, false, 1), frames_item({8}, 4, {1}, false, 2)},
         {frames_item({9}, 3, {1}, false, 1), frames_item({8}, 4, {1}, false, 2)}},
        {"an end marker for a frame begun earlier stays a marker",
         {end_marker(4, false), partial({1}, 5)},
         {end_marker(4, false), partial({1}, 5)}},
        {"the end marker takes the generation it carries",
         {partial({1}, 4, 1), end_marker(4, true, 2)},
         {frames_item({1}, 4, {1}, true, 2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveBatch batch;
        batch.push(c.pushes);
        EXPECT_EQ(show(batch.items()), show(c.expected));
    }
}

TEST(ReceiveBatch, MergingStopsAtTheItemBound) {
    const std::size_t q = kMaxMergedItemBytes / 4;
    const Bytes quarter(q, 1);
    // Frames items merge up to the bound, then a new item begins.
    ReceiveBatch frames;
    for (std::uint64_t id = 1; id <= 5; ++id) frames.push(frames_item(quarter, id, {static_cast<std::uint32_t>(q)}));
    ASSERT_EQ(frames.items().size(), 2u);
    EXPECT_EQ(frames.items()[0].data.size(), 4 * q);
    EXPECT_EQ(frames.items()[0].frames.size(), 4u);
    EXPECT_EQ(frames.items()[1].frame_id, 5u);

    // A frame begun in the batch that outgrows the bound stays pieces and an end marker.
    ReceiveBatch pieces;
    // Five quarters of one frame would exceed the bound as a frames item, so the end marker cannot
    // fold them together.
    for (int i = 0; i < 5; ++i) pieces.push(partial(quarter, 9));
    pieces.push(end_marker(9, true));
    ASSERT_EQ(pieces.items().size(), 3u);
    EXPECT_TRUE(pieces.items()[0].is_partial());
    EXPECT_EQ(pieces.items()[0].data.size(), 4 * q);
    EXPECT_TRUE(pieces.items()[1].is_partial());
    EXPECT_EQ(pieces.items()[1].data.size(), q);
    EXPECT_EQ(show({pieces.items()[2]}), show({end_marker(9, true)}));
}

TEST(ReceiveBatch, FrameBegunBeforeAFlushStaysPieces) {
    ReceiveBatch batch;
    batch.push(partial({1}, 4));
    // Taking empties the batch but frame 4 is still open, so its later bytes must not look like a
    // whole frame: the first piece has already been handed out.
    EXPECT_EQ(show(batch.take(t0)), show({partial({1}, 4)}));
    batch.push(partial({2}, 4));
    batch.push(end_marker(4, false));
    EXPECT_EQ(show(batch.take(t0)), show({partial({2}, 4), end_marker(4, false)}));
}

namespace {

struct PipelineFixture : ::testing::Test {
    RecordingSink sink;
    FramingConfig config;
    CountingWave wave;
    std::atomic<std::uint64_t> ids{0};
    // Declared last because it is built from the members above; it is destroyed before them too.
    ReceivePipeline pipeline{sink, config, &wave, t0, ids};

    void data(Bytes b, std::chrono::milliseconds at) { pipeline.on_reader_event(ReaderEvent::received(std::move(b)), t0 + at); }
    void idle(std::chrono::milliseconds at) { pipeline.on_reader_event(ReaderEvent::idle(), t0 + at); }

    // The serial:data payloads so far, each dumped.
    std::vector<std::string> data_events() {
        std::vector<std::string> out;
        for (auto& e : sink.named("serial:data")) out.push_back(e.payload.dump());
        return out;
    }
};

std::string payload(const ReceiveItems& items) { return to_json(items).dump(); }

}  // namespace

TEST_F(PipelineFixture, PartialThenIdleEndMarker) {
    data({1, 2}, 0ms);
    // The initial settings apply here, timeout rule and 100 ms, so 99 ms of silence adds nothing
    // and 100 ms ends the frame.
    idle(20ms);
    idle(99ms);
    EXPECT_EQ(data_events(), std::vector<std::string>{payload({partial({1, 2}, 0)})});
    idle(100ms);
    EXPECT_EQ(data_events(), (std::vector<std::string>{payload({partial({1, 2}, 0)}), payload({end_marker(0, true)})}));
}

TEST_F(PipelineFixture, FrameWithinOneBatchArrivesWhole) {
    // A timeout of 10 ms is shorter than the 16 ms between data events, so frame 1 can begin and
    // end while the batch is held. At 22 ms the flush is due and frame 1 has been silent for 10
    // ms; the held marker of frame 0 goes out with it.
    ASSERT_TRUE(config.configure(10, FrameRule::timeout(), 0).ok());
    data({1}, 0ms);   // first data goes out at once
    idle(10ms);       // ends frame 0; 10 ms since the flush: held
    data({2, 3}, 12ms);
    idle(22ms);       // ends frame 1 inside the batch; flushed
    EXPECT_EQ(data_events(), (std::vector<std::string>{payload({partial({1}, 0)}),
                                                        payload({end_marker(0, true), frames_item({2, 3}, 1, {2}, true)})}));
}

TEST_F(PipelineFixture, DataEventsAreSpacedAtLeast16ms) {
    ASSERT_TRUE(config.configure(1000, FrameRule::fixed(1), 0).ok());
    // Eleven bytes, each a frame, get ids 0 to 10. The event at 16 ms carries the bytes of 4 to
    // 16, the one at 32 ms those of 20 to 32.
    for (int ms = 0; ms <= 40; ms += 4) data({static_cast<std::uint8_t>(ms)}, std::chrono::milliseconds(ms));
    // Flushes at 0, 16, 32; bytes of 36 and 40 are still pending.
    EXPECT_EQ(data_events().size(), 3u);
    // Stopping sends the pending bytes at once, though just 9 ms have passed since the last event.
    pipeline.on_reader_event(ReaderEvent::stopped(), t0 + 41ms);
    auto all = sink.named("serial:data");
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].payload.dump(), payload({frames_item({36, 40}, 10, {1, 1})}));
}

TEST_F(PipelineFixture, ConfigurationChangeEndsTheOpenFrameWithTheNewGeneration) {
    data({1, 2}, 0ms);
    ASSERT_TRUE(config.configure(100, FrameRule::fixed(2), 5).ok());
    // 20 ms of silence is below the timeout of 100 ms, so it is the new configuration that ends
    // frame 0; the marker takes generation 5, though its bytes went out under 0.
    idle(20ms);  // no byte needed
    data({3, 4}, 40ms);
    EXPECT_EQ(data_events(), (std::vector<std::string>{payload({partial({1, 2}, 0)}),
                                                        payload({end_marker(0, true, 5)}),
                                                        payload({frames_item({3, 4}, 1, {2}, false, 5)})}));
}

TEST_F(PipelineFixture, FailureOrderDataErrorClose) {
    ASSERT_TRUE(config.configure(100, FrameRule::timeout(), 0).ok());
    data({1}, 0ms);
    data({2}, 5ms);  // held: within 16 ms of the first flush
    // The stop must come first: it sends the held byte and the end marker, so the page has the
    // data before the error.
    pipeline.on_reader_event(ReaderEvent::stopped(), t0 + 6ms);
    pipeline.on_reader_event(ReaderEvent::failed(CommandError("error.serial.io", "device closed")), t0 + 6ms);
    auto events = sink.events();
    std::vector<std::string> names;
    for (auto& e : events)
        if (e.name != "wave:changed") names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"serial:data", "serial:data", "serial:error", "serial:close"}));
    EXPECT_EQ(data_events()[1], payload({partial({2}, 0), end_marker(0, true)}));
    EXPECT_EQ(sink.named("serial:error")[0].payload.dump(),
              R"({"code":"error.serial.io","params":{"detail":"device closed"}})");
    EXPECT_TRUE(sink.named("serial:close")[0].payload.is_null());
}

TEST_F(PipelineFixture, DataIsNotWrittenWhileNoPageListensAndNotSentLater) {
    ASSERT_TRUE(config.configure(1000, FrameRule::fixed(1), 0).ok());
    sink.set_listening(false);
    data({1, 2}, 0ms);
    EXPECT_TRUE(data_events().empty());
    EXPECT_EQ(wave.ingested, 2u);  // the waveform store still gets every byte
    // Frames 0 and 1 were dropped, not queued; the next one still gets id 2, as ids count frames
    // and not deliveries.
    sink.set_listening(true);
    data({3}, 20ms);
    EXPECT_EQ(data_events(), std::vector<std::string>{payload({frames_item({3}, 2, {1})})});
    EXPECT_EQ(sink.data_bytes(), 1u);
}

TEST_F(PipelineFixture, ALargeBatchLeavesAsSeveralBoundedEvents) {
    const Bytes read(64 * 1024, 'x');
    data(read, 0ms);  // the first data goes out at once
    // These eight reads fall within 16 ms of the first event and are held, 512 KiB in all. At 20
    // ms they leave as two events, since together they exceed the bound of one.
    for (int ms = 1; ms <= 8; ++ms) data(read, std::chrono::milliseconds(ms));
    idle(20ms);
    auto events = sink.named("serial:data");
    ASSERT_EQ(events.size(), 3u);
    for (const auto& e : events) {
        std::size_t bytes = 0;
        for (const auto& item : e.payload) bytes += item["data"].size();
        EXPECT_LE(bytes, kMaxMergedItemBytes);
    }
    EXPECT_EQ(sink.data_bytes(), 9 * read.size());
}

TEST_F(PipelineFixture, WaveNoticeAtMostEvery33ms) {
    data({1}, 0ms);   // more than 33 ms since the (virtual) last notice
    data({2}, 10ms);  // store changed, notice held
    // 32 ms after the notice at 0 ms the change from 10 ms must still wait; one millisecond later
    // it is due.
    idle(32ms);
    EXPECT_EQ(sink.named("wave:changed").size(), 1u);
    idle(33ms);  // the held change is announced
    EXPECT_EQ(sink.named("wave:changed").size(), 2u);
    idle(80ms);  // nothing changed since
    EXPECT_EQ(sink.named("wave:changed").size(), 2u);
    EXPECT_EQ(wave.ingested, 2u);
}
