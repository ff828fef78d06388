// The pacing rules of one page: merging, the acknowledgement window, the
// bounded backlog with its overrun count, and answers that never wait.
#include <gtest/gtest.h>

#include <random>

#include "app/delivery_pacer.h"
#include "core/common/json.h"
#include "core/session/receive_item.h"

using namespace tidewire;
using app::DeliveryPacer;
using app::PacerLimits;

namespace {

session::ReceiveItem frames_item(std::size_t n, std::uint8_t fill, std::uint64_t id) {
    session::ReceiveItem item;
    item.data.assign(n, fill);
    item.frame_id = id;
    item.frames = {static_cast<std::uint32_t>(n)};
    return item;
}

// One frames item of `n` bytes (value `fill`) as the core writes it.
std::string items_json(std::size_t n, std::uint8_t fill = 7, std::uint64_t id = 1) {
    return session::to_json_text({frames_item(n, fill, id)});
}

// The same item handed to a pacer in its form.
void push_item(DeliveryPacer& pacer, bool compact, std::size_t n, std::uint8_t fill, std::uint64_t id) {
    if (!compact) return pacer.push_data(items_json(n, fill, id), n);
    TextBuffer items, bytes;
    session::ReceiveItem item = frames_item(n, fill, id);
    session::write_compact(std::span(&item, 1), items, bytes);
    pacer.push_compact(items.view(), bytes.view());
}

// A compact data message read back into the default form's text: the header
// with each item's "size" replaced by its "data" taken from the bytes.
std::string compact_as_json(const std::string& message) {
    EXPECT_GE(message.size(), 4u);
    std::uint32_t header_size = 0;
    for (int i = 3; i >= 0; --i)
        header_size = header_size << 8 | static_cast<std::uint8_t>(message[static_cast<std::size_t>(i)]);
    EXPECT_LE(4 + header_size, message.size());
    Json msg = Json::parse(message.substr(4, header_size));
    std::size_t at = 4 + header_size;
    Json items = Json::array();
    for (const auto& compact : msg["payload"]) {
        Json item = Json::object();
        item["data"] = Json::array();
        for (std::size_t i = 0; i < compact["size"].get<std::size_t>(); ++i)
            item["data"].push_back(static_cast<std::uint8_t>(message.at(at++)));
        for (const auto& [key, value] : compact.items())
            if (key != "size") item[key] = value;
        items.push_back(std::move(item));
    }
    EXPECT_EQ(at, message.size());
    msg["payload"] = std::move(items);
    return msg.dump();
}

// Device bytes inside a serial:data message, and its seq.
struct DataMessage {
    std::size_t bytes = 0;
    std::uint64_t seq = 0;
    std::vector<std::uint64_t> frame_ids;
};

std::optional<DataMessage> as_data(const DeliveryPacer::Message& m) {
    Json msg = Json::parse(m.binary ? compact_as_json(m.text) : m.text);
    if (msg["event"] != "serial:data") return std::nullopt;
    DataMessage out;
    out.seq = msg["seq"].get<std::uint64_t>();
    for (const auto& item : msg["payload"]) {
        out.bytes += item["data"].size();
        out.frame_ids.push_back(item["frameId"].get<std::uint64_t>());
    }
    return out;
}

std::optional<std::uint64_t> as_overrun(const std::string& text) {
    Json msg = Json::parse(text);
    if (msg["event"] != "serial:overrun") return std::nullopt;
    return msg["payload"]["bytes"].get<std::uint64_t>();
}

}  // namespace

TEST(DeliveryPacer, ConsecutiveItemsLeaveMergedInOrderWithTheWireForm) {
    DeliveryPacer pacer(app::websocket_wire_form());
    pacer.push_data(items_json(2, 1, 10), 2);
    pacer.push_data(items_json(1, 2, 11), 1);
    pacer.push_data("[]", 0);  // nothing in it: no message, no separator
    pacer.push_data(items_json(3, 3, 12), 3);

    auto m = pacer.next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->seq, 1u);
    EXPECT_EQ(m->text,
              R"({"event":"serial:data","payload":[)"
              R"({"data":[1,1],"frameId":10,"frameEnd":false,"frames":[2],"generation":0,"idle":false},)"
              R"({"data":[2],"frameId":11,"frameEnd":false,"frames":[1],"generation":0,"idle":false},)"
              R"({"data":[3,3,3],"frameId":12,"frameEnd":false,"frames":[3],"generation":0,"idle":false}],"seq":1})");
    EXPECT_FALSE(pacer.next());

    // A later item is a new message with the next seq; a merged message stays within its bound.
    PacerLimits small;
    small.merge_bytes = 2 * items_json(100).size();
    DeliveryPacer bounded(app::websocket_wire_form(), small);
    for (int i = 0; i < 5; ++i) bounded.push_data(items_json(100), 100);
    std::vector<std::size_t> per_message;
    while (auto next = bounded.next()) per_message.push_back(as_data(*next)->bytes);
    EXPECT_EQ(per_message, (std::vector<std::size_t>{200, 200, 100}));
}

// The compact form merges the same way: one binary message whose header
// lists the items and whose bytes follow in item order.
TEST(DeliveryPacer, CompactFormMergesIntoOneBinaryMessage) {
    DeliveryPacer pacer(app::websocket_compact_wire_form());
    push_item(pacer, true, 2, 1, 10);
    push_item(pacer, true, 0, 0, 11);
    push_item(pacer, true, 3, 255, 12);
    pacer.push_other(R"({"id":1,"ok":null})");
    auto answer = pacer.next();
    EXPECT_FALSE(answer->binary);
    auto m = pacer.next();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->binary);
    EXPECT_EQ(m->seq, 1u);
    const std::string header =
        R"({"event":"serial:data","payload":[)"
        R"({"size":2,"frameId":10,"frameEnd":false,"frames":[2],"generation":0,"idle":false},)"
        R"({"size":0,"frameId":11,"frameEnd":false,"frames":[0],"generation":0,"idle":false},)"
        R"({"size":3,"frameId":12,"frameEnd":false,"frames":[3],"generation":0,"idle":false}],"seq":1})";
    std::string expected(4, '\0');
    expected[0] = static_cast<char>(header.size() & 0xff);
    expected[1] = static_cast<char>(header.size() >> 8);
    expected += header;
    expected += std::string("\x01\x01\xff\xff\xff", 5);
    EXPECT_EQ(m->text, expected);
    EXPECT_EQ(pacer.unacknowledged_bytes(), expected.size());
    EXPECT_FALSE(pacer.next());
}

TEST(DeliveryPacer, DataWaitsForAcknowledgementAnswersDoNot) {
    const std::size_t item = items_json(1000).size();
    PacerLimits limits;
    limits.window_bytes = 3 * item;
    limits.merge_bytes = item;  // one item per message
    DeliveryPacer pacer(app::websocket_wire_form(), limits);
    for (int i = 0; i < 6; ++i) pacer.push_data(items_json(1000), 1000);

    // Two messages fit the window (the third would pass it with the envelope).
    ASSERT_TRUE(pacer.next());
    ASSERT_TRUE(pacer.next());
    EXPECT_FALSE(pacer.next());
    EXPECT_LE(pacer.unacknowledged_bytes(), limits.window_bytes);

    // An answer and another event go at once, ahead of the waiting data.
    pacer.push_other(R"({"id":4,"ok":null})");
    pacer.push_other(R"({"event":"serial:close","payload":null})");
    EXPECT_EQ(pacer.next()->text, R"({"id":4,"ok":null})");
    EXPECT_EQ(pacer.next()->seq, 0u);
    EXPECT_FALSE(pacer.next());

    // Acknowledging the first message frees room for one more.
    pacer.acknowledge(1);
    auto third = pacer.next();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->seq, 3u);
    EXPECT_FALSE(pacer.next());
    pacer.acknowledge(3);  // cumulative
    EXPECT_EQ(pacer.unacknowledged_bytes(), 0u);

    // Data held back by the host still lets answers through.
    pacer.push_other(R"({"id":5,"ok":true})");
    EXPECT_EQ(pacer.next(false)->text, R"({"id":5,"ok":true})");
    EXPECT_FALSE(pacer.next(false));
    EXPECT_TRUE(pacer.next(true));
}

TEST(DeliveryPacer, AnItemLargerThanTheWindowGoesAloneWhenNothingIsOut) {
    PacerLimits limits;
    limits.window_bytes = 100;
    limits.merge_bytes = 100;
    DeliveryPacer pacer(app::websocket_wire_form(), limits);
    pacer.push_data(items_json(500), 500);
    pacer.push_data(items_json(500), 500);
    auto first = pacer.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(as_data(*first)->bytes, 500u);
    EXPECT_FALSE(pacer.next());
    pacer.acknowledge(first->seq);
    EXPECT_TRUE(pacer.next());
}

TEST(DeliveryPacer, FullBacklogDropsOldestWholeItemsAndAnnouncesThemBeforeLaterData) {
    const std::size_t item = items_json(100).size();
    PacerLimits limits;
    limits.window_bytes = item + 40;
    limits.merge_bytes = item;
    limits.backlog_bytes = 3 * item;
    DeliveryPacer pacer(app::websocket_wire_form(), limits);

    pacer.push_data(items_json(100, 1, 1), 100);
    auto sent = pacer.next();  // frame 1 is out, unacknowledged
    ASSERT_TRUE(sent);
    for (std::uint64_t id = 2; id <= 7; ++id) pacer.push_data(items_json(100, 1, id), 100);
    // Frames 2, 3 and 4 did not fit the backlog of three items.
    EXPECT_EQ(pacer.backlog_bytes(), 3 * item);
    EXPECT_EQ(pacer.discarded_bytes_total(), 300u);

    // The count waits for the next data: one message for the whole gap,
    // right between frame 1 and frame 5.
    EXPECT_FALSE(pacer.next());
    pacer.acknowledge(sent->seq);
    auto overrun = pacer.next();
    ASSERT_TRUE(overrun);
    EXPECT_EQ(overrun->text, R"({"event":"serial:overrun","payload":{"bytes":300}})");
    auto after = pacer.next();
    ASSERT_TRUE(after);
    EXPECT_EQ(as_data(*after)->frame_ids, (std::vector<std::uint64_t>{5}));
}

TEST(DeliveryPacer, OverrunComesAfterOtherMessagesAndRightBeforeData) {
    PacerLimits limits;
    limits.backlog_bytes = items_json(10).size();
    DeliveryPacer pacer(app::websocket_wire_form(), limits);
    pacer.push_data(items_json(10, 1, 1), 10);
    pacer.push_data(items_json(10, 1, 2), 10);  // pushes frame 1 out
    pacer.push_other(R"({"id":1,"ok":null})");
    EXPECT_EQ(pacer.next()->text, R"({"id":1,"ok":null})");
    EXPECT_EQ(as_overrun(pacer.next()->text), 10u);
    EXPECT_EQ(as_data(*pacer.next())->frame_ids, (std::vector<std::uint64_t>{2}));
}

TEST(DeliveryPacer, AStuckPageIsReportedOnlyForOtherMessages) {
    PacerLimits limits;
    limits.other_bytes = 1000;
    limits.backlog_bytes = 1000;
    DeliveryPacer pacer(app::websocket_wire_form(), limits);
    // However much data waits, data alone never marks the page as stuck.
    for (int i = 0; i < 1000; ++i) pacer.push_data(items_json(100), 100);
    const std::string event(400, 'e');
    EXPECT_TRUE(pacer.push_other(event));
    EXPECT_TRUE(pacer.push_other(event));
    EXPECT_FALSE(pacer.push_other(event));
    // Nothing was discarded: all three still go out in order.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pacer.next()->text, event);
}

// A random schedule of data, answers, sends and acknowledgements: every rule
// holds at every step, and at the end data + overrun = device bytes, in both
// wire forms.
class DeliveryPacerForms : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(BothForms, DeliveryPacerForms, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Compact" : "Json"; });

TEST_P(DeliveryPacerForms, SumRuleAndBoundsHoldOverARandomSchedule) {
    const bool compact = GetParam();
    PacerLimits limits;
    limits.window_bytes = 4000;
    limits.merge_bytes = 1500;
    limits.backlog_bytes = 20000;
    DeliveryPacer pacer(compact ? app::websocket_compact_wire_form() : app::websocket_wire_form(), limits);
    std::mt19937 rng(14);
    std::uint64_t pushed = 0, delivered = 0, announced = 0, last_seq = 0, next_frame = 1, last_frame = 0;
    std::vector<std::uint64_t> out;  // seqs sent, not yet acknowledged
    int answers_pushed = 0, answers_seen = 0;

    auto drain = [&](bool data_allowed) {
        while (auto m = pacer.next(data_allowed)) {
            EXPECT_EQ(m->binary, compact && m->seq != 0);
            if (auto d = as_data(*m)) {
                EXPECT_EQ(d->seq, last_seq + 1);
                last_seq = d->seq;
                out.push_back(d->seq);
                delivered += d->bytes;
                for (auto id : d->frame_ids) {
                    EXPECT_GT(id, last_frame);  // order kept across merges and discards
                    last_frame = id;
                }
            } else if (auto n = as_overrun(m->text)) {
                EXPECT_GT(*n, 0u);
                announced += *n;
            } else {
                ++answers_seen;
            }
            EXPECT_LE(pacer.unacknowledged_bytes(), limits.window_bytes);
        }
        EXPECT_LE(pacer.backlog_bytes(), limits.backlog_bytes);
        EXPECT_EQ(answers_seen, answers_pushed);  // answers never wait
    };

    for (int step = 0; step < 4000; ++step) {
        switch (rng() % 6) {
            case 0:
            case 1:
            case 2: {
                const std::size_t n = 1 + rng() % (compact ? 1000 : 300);
                push_item(pacer, compact, n, static_cast<std::uint8_t>(rng()), next_frame++);
                pushed += n;
                break;
            }
            case 3:
                pacer.push_other(R"({"id":)" + std::to_string(step) + R"(,"ok":null})");
                ++answers_pushed;
                break;
            case 4:
                if (!out.empty() && rng() % 3 == 0) {  // a slow page: acknowledges now and then
                    const std::size_t upto = rng() % out.size();
                    pacer.acknowledge(out[upto]);
                    out.erase(out.begin(), out.begin() + static_cast<long>(upto) + 1);
                }
                break;
            default: break;
        }
        drain(rng() % 4 != 0);
    }
    // The page catches up.
    while (!pacer.idle() || !out.empty()) {
        if (!out.empty()) pacer.acknowledge(out.back());
        out.clear();
        drain(true);
    }
    EXPECT_GT(announced, 0u);  // the schedule did overflow the backlog
    EXPECT_EQ(announced, pacer.discarded_bytes_total());
    EXPECT_EQ(delivered + announced, pushed);
}

TEST(DeliveryPacer, AcknowledgementsAreReadOnlyInTheirOwnForm) {
    EXPECT_EQ(app::parse_acknowledgement(R"({"ack":17})"), 17u);
    EXPECT_EQ(app::parse_acknowledgement(R"( { "ack" : 0 } )"), 0u);
    for (const char* other : {R"({"ack":-1})", R"({"ack":1.5})", R"({"ack":"3"})", R"({"ack":1,"id":2})",
                              R"({"id":1,"cmd":"ack"})", R"([{"ack":1}])", "not json", ""}) {
        EXPECT_FALSE(app::parse_acknowledgement(other)) << other;
    }
}
