/*
 * Drives a Session through in-memory links and checks the events it reports. The fixture's opener
 * looks an address up in a map of shared link states, so a test can push bytes, end the stream or
 * make reads fail from outside while the session holds the link. What the session reports lands in
 * a recording sink. Delivery is asynchronous, so tests wait on the sink before they assert on data
 * or events. The waits count bytes since the last clear, across connections.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/session/session.h"
#include "tests/session/fake_link.h"
#include "tests/session/item_builders.h"
#include "tests/session/recording_sink.h"

using namespace tidewire;
using namespace tidewire::session;
using namespace tidewire::session::testing;
using namespace std::chrono_literals;

namespace {

// Session over fake links: "A" and "B" open, anything else is missing.
struct SessionFixture : ::testing::Test {
    // Declared before the session because members are destroyed in reverse order: the session goes
    // first, while the sink, the link states and the counter it uses still exist.
    RecordingSink sink;
    // Shared ownership keeps a state readable after the session has dropped its link, which is how
    // live_handles() can be checked after close().
    std::map<std::string, std::shared_ptr<FakeLinkState>> links{
        {"A", std::make_shared<FakeLinkState>()}, {"B", std::make_shared<FakeLinkState>()}};
    // Counts calls of the opener, failed lookups included, since it goes up before the address is
    // looked up.
    int opens = 0;
    Session session{sink, nullptr, [this](const std::string& address, const transport::SerialConfig&)
                                       -> Result<transport::TransportPtr> {
                        ++opens;
                        auto it = links.find(address);
                        if (it == links.end()) return CommandError("error.serial.missing", address);
                        return transport::TransportPtr(std::make_unique<FakeLink>(it->second));
                    }};

    // at() throws on an unknown name, where operator[] would quietly add a null state.
    FakeLinkState& link(const std::string& name) { return *links.at(name); }

    // A snapshot that does not wait. Wait for the expected event first, or a count of 0 may only
    // mean "not yet".
    std::size_t count(const std::string& name) { return sink.named(name).size(); }
};

}  // namespace

TEST_F(SessionFixture, ReceivesWritesAndClosesSilently) {
    ASSERT_TRUE(session.open("A", {}).ok());
    link("A").push({1, 2, 3});
    ASSERT_TRUE(sink.wait_received(3));
    ASSERT_TRUE(session.write(Bytes{9, 8}).ok());
    EXPECT_EQ(link("A").written_bytes(), (Bytes{9, 8}));

    // The idle timeout (100 ms) ends the frame with a marker, without new bytes.
    ASSERT_TRUE(sink.wait_for([](const std::vector<Event>& evs) {
        // A frame end shows up in one of two forms: the frameEnd flag, or a non-empty frames list
        // on a data item.
        for (auto& e : evs)
            if (e.name == "serial:data")
                for (auto& item : e.payload)
                    if (item["frameEnd"] == true || !item["frames"].empty()) return true;
        return false;
    }));

    session.close();
    EXPECT_EQ(link("A").live_handles(), 0);
    // A close asked for by the caller is not an event; error and close events are kept for a
    // connection that is lost.
    EXPECT_EQ(count("serial:error"), 0u);
    EXPECT_EQ(count("serial:close"), 0u);
    EXPECT_EQ(session.write(Bytes{1}).error(), CommandError("error.serial.closed", ""));
    session.close();  // nothing open: still fine
}

// The feeder keeps pushing across close(), so shutdown runs while bytes are still arriving. It
// must neither lose the end of the open frame nor mistake its own shutdown for a device failure.
TEST_F(SessionFixture, CloseWhileDataFlowsDeliversTheRestAndNoErrorEvents) {
    ASSERT_TRUE(session.open("A", {}).ok());
    // Atomic because the feeder thread reads it while the test thread clears it.
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        std::uint8_t n = 0;
        while (feeding) {
            link("A").push({n++});
            std::this_thread::sleep_for(1ms);
        }
    });
    ASSERT_TRUE(sink.wait_received(20));
    session.close();
    // Cleared only after close() has returned; stopping the feeder earlier would take away the
    // overlap this test is about.
    feeding = false;
    feeder.join();
    const auto names = sink.names();
    EXPECT_EQ(count("serial:error"), 0u);
    EXPECT_EQ(count("serial:close"), 0u);
    // The open frame was flushed: the last data event ends it.
    auto last = sink.named("serial:data").back().payload.back();
    EXPECT_TRUE(last["frameEnd"] == true || !last["frames"].empty()) << last.dump();
    EXPECT_EQ(link("A").live_handles(), 0);
}

TEST_F(SessionFixture, DeviceEndReportsDataErrorCloseThenWritesFail) {
    ASSERT_TRUE(session.open("A", {}).ok());
    ASSERT_TRUE(session.auto_start(Bytes{1}, 1000, 1).ok());
    link("A").push({7, 7});
    // Ends the link straight after the push, so the two bytes may still be unread. They must be
    // reported before the error.
    link("A").end();
    ASSERT_TRUE(sink.wait_named("serial:close"));
    std::vector<std::string> names;
    // Auto-send events come at their own times and could fall between the others, so they are left
    // out of the order check.
    for (auto& n : sink.names())
        if (n != "serial:auto") names.push_back(n);
    ASSERT_GE(names.size(), 3u);
    // Only the tail is compared, because data may arrive in several events: data, data, error,
    // close passes as well.
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"serial:data", "serial:error", "serial:close"}));
    EXPECT_EQ(sink.received(), (Bytes{7, 7}));
    EXPECT_EQ(sink.named("serial:error")[0].payload.dump(),
              R"({"code":"error.serial.io","params":{"detail":"device closed"}})");

    // Lost: writes fail, auto-send cannot start, modem lines read as unknown.
    EXPECT_EQ(session.write(Bytes{1}).error(), CommandError("error.serial.closed", ""));
    EXPECT_EQ(session.auto_start(Bytes{1}, 10, 2).error(), CommandError("error.serial.closed", ""));
    EXPECT_TRUE(session.set(true, std::nullopt, std::nullopt).ok());
    // A lost connection still counts as present until close() is called, even though writes
    // already fail.
    EXPECT_TRUE(session.has_connection());
    session.close();
    EXPECT_FALSE(session.has_connection());
    EXPECT_EQ(link("A").live_handles(), 0);
    // Still one: closing after the loss does not report the close a second time.
    EXPECT_EQ(count("serial:close"), 1u);
}

// The link has ended before open() is called, so the loss can be noticed while open() is still
// finishing. Twenty rounds give the threads a chance to meet in different orders.
TEST_F(SessionFixture, LinkThatEndsAtOnceIsStillReported) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Without this, the serial:close of the round before would satisfy the wait below at once.
        sink.clear();
        links["A"] = std::make_shared<FakeLinkState>();
        link("A").end();
        ASSERT_TRUE(session.open("A", {}).ok());
        ASSERT_TRUE(sink.wait_for([](const std::vector<Event>& evs) {
            return !evs.empty() && evs.back().name == "serial:close";
        }));
        EXPECT_EQ(session.write(Bytes{1}).error(), CommandError("error.serial.closed", ""));
    }
}

TEST_F(SessionFixture, ReadFailureCarriesTheSystemText) {
    ASSERT_TRUE(session.open("A", {}).ok());
    link("A").fail_reads("Input/output error");
    ASSERT_TRUE(sink.wait_for([](const std::vector<Event>& evs) {
        return !evs.empty() && evs.back().name == "serial:close";
    }));
    EXPECT_EQ(sink.named("serial:error")[0].payload["params"]["detail"], "Input/output error");
}

// Opening replaces the current connection without an explicit close() and without a close event.
TEST_F(SessionFixture, OpeningAnotherAddressEndsTheFirst) {
    ASSERT_TRUE(session.open("A", {}).ok());
    link("A").push({1});
    ASSERT_TRUE(sink.wait_received(1));
    ASSERT_TRUE(session.open("B", {}).ok());
    EXPECT_EQ(link("A").live_handles(), 0);
    EXPECT_EQ(count("serial:close"), 0u);
    link("B").push({2});
    // The sink's total spans both connections: one byte from A plus one from B.
    ASSERT_TRUE(sink.wait_received(2));
    EXPECT_EQ(sink.received(), (Bytes{1, 2}));

    // A failed open leaves nothing open.
    auto failed = session.open("C", {});
    EXPECT_EQ(failed.error(), CommandError("error.serial.missing", "C"));
    // B is gone although C never opened: with valid settings, the old connection is given up even
    // if the new one fails.
    EXPECT_EQ(link("B").live_handles(), 0);
    EXPECT_FALSE(session.has_connection());
}

TEST_F(SessionFixture, InvalidSettingsFailBeforeTouchingTheOpenConnection) {
    ASSERT_TRUE(session.open("A", {}).ok());
    transport::SerialConfig four_bits;
    four_bits.data_bits = 4;
    transport::SerialConfig three_stop;
    three_stop.stop_bits = 3;
    transport::SerialConfig zero_baud;
    zero_baud.baud_rate = 0;
    EXPECT_EQ(session.open("B", four_bits).error(), CommandError("error.serial.config", "B"));
    EXPECT_EQ(session.open("B", three_stop).error(), CommandError("error.serial.config", "B"));
    EXPECT_EQ(session.open("B", zero_baud).error(), CommandError("error.serial.config", "B"));
    EXPECT_EQ(session.open("  ", {}).error(), CommandError("error.serial.config", "  "));
    // Only the first open of A reached the opener; the four refused calls stopped at validation.
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(session.write(Bytes{1}).ok());  // A is still open
}

// Here the opener succeeds and the step after it fails, so the link already in hand has to be
// released.
TEST_F(SessionFixture, CloneFailureIsAnIoErrorAndDropsTheLink) {
    link("A").clone_error = "too many handles";
    EXPECT_EQ(session.open("A", {}).error(), CommandError("error.serial.io", "too many handles"));
    EXPECT_EQ(link("A").live_handles(), 0);
    EXPECT_FALSE(session.has_connection());
}

TEST_F(SessionFixture, ModemLines) {
    link("A").serial = true;
    ASSERT_TRUE(session.open("A", {}).ok());
    ASSERT_TRUE(session.set(std::nullopt, true, std::nullopt).ok());
    // The arguments are DTR, RTS and break. An empty one leaves its line alone, so this call adds
    // dtr=0 and brk=1 but no RTS entry.
    ASSERT_TRUE(session.set(false, std::nullopt, true).ok());
    EXPECT_EQ(link("A").control.calls, (std::vector<std::string>{"rts=1", "dtr=0", "brk=1"}));
    auto lines = session.get();
    EXPECT_EQ(lines.cts, true);
    EXPECT_EQ(lines.dsr, false);
    // Unknown is different from off: dsr is known to be false, while ri has no value.
    EXPECT_EQ(lines.ri, std::nullopt);
    EXPECT_EQ(lines.dcd, true);

    // The first failure stops the sequence.
    link("A").control.fail_on = "rts";
    link("A").control.calls.clear();
    EXPECT_EQ(session.set(true, false, true).error(), CommandError("error.serial.io", "line refused"));
    // DTR was applied and stays applied, RTS was refused, and break was never tried.
    EXPECT_EQ(link("A").control.calls, (std::vector<std::string>{"dtr=1"}));

    // A link without modem control: set does nothing, get knows nothing.
    ASSERT_TRUE(session.open("B", {}).ok());
    EXPECT_TRUE(session.set(std::nullopt, true, std::nullopt).ok());
    auto none = session.get();
    // Each operand tests whether the optional holds a value, so a line known to be off would fail
    // this too.
    EXPECT_FALSE(none.cts || none.dsr || none.ri || none.dcd);
}

TEST_F(SessionFixture, FramingChangeMidFrameEndsItWithTheNewGeneration) {
    // With a timeout of a minute, the idle timer cannot end the frame during the test; only the
    // rule change can.
    ASSERT_TRUE(session.configure_framing(60000, FrameRule::timeout(), 1).ok());
    ASSERT_TRUE(session.open("A", {}).ok());
    link("A").push({1, 2});
    ASSERT_TRUE(sink.wait_received(2));
    ASSERT_TRUE(session.configure_framing(60000, FrameRule::fixed(2), 2).ok());
    // Ends within a read wait or so, no byte needed (the timeout is a minute).
    ASSERT_TRUE(sink.wait_for([](const std::vector<Event>& evs) {
        // The first frameEnd item decides. If it carries the old generation, the predicate stays
        // false and the wait fails.
        for (auto& e : evs)
            if (e.name == "serial:data")
                for (auto& item : e.payload)
                    if (item["frameEnd"] == true) return item["generation"] == 2 && item["idle"] == true;
        return false;
    }));
    link("A").push({3, 4, 5});
    ASSERT_TRUE(sink.wait_received(5));
    auto last = sink.named("serial:data").back().payload;
    // The new rule counts from a fresh frame: 3 and 4 fill a frame of two and 5 is left over,
    // giving the single entry 2.
    EXPECT_EQ(last[0]["frames"], Json::array({2}));
    EXPECT_EQ(last[0]["generation"], 2);
}
