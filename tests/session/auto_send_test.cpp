/*
 * Tests the session's repeated sending against a fake link. A run writes its data at an interval
 * and emits "serial:auto" events carrying its id: progress reports with the sends and bytes since
 * the previous one, then a final report marked stopped. The tests compare these reports with what
 * the fake link recorded, so a lost, doubled or misattributed send shows up. They also cover
 * refused starts and the ways a run ends: stop, replacement, write failure and close.
 */
#include <gtest/gtest.h>

#include "core/session/session.h"
#include "tests/session/fake_link.h"
#include "tests/session/item_builders.h"
#include "tests/session/recording_sink.h"
#include "tests/support/wait.h"

using namespace tidewire;
using namespace tidewire::session;
using namespace tidewire::session::testing;
using tidewire::test_support::wait_until;
using namespace std::chrono_literals;

namespace {

// The fixture shares the link's state with the FakeLink the opener creates, so tests can set
// errors before opening and still read the counts after the session has dropped its link.
struct AutoSendFixture : ::testing::Test {
    RecordingSink sink;
    std::shared_ptr<FakeLinkState> state = std::make_shared<FakeLinkState>();
    Session session{sink, nullptr, [this](const std::string&, const transport::SerialConfig&)
                                       -> Result<transport::TransportPtr> {
                        return transport::TransportPtr(std::make_unique<FakeLink>(state));
                    }};

    std::vector<Json> reports(std::uint64_t id) {
        std::vector<Json> out;
        for (auto& e : sink.named("serial:auto"))
            if (e.payload["id"] == id) out.push_back(e.payload);
        return out;
    }
    // Counts the final report too, so waiting for one report also succeeds for a run that fails
    // before its first send.
    bool wait_reports(std::uint64_t id, std::size_t n) {
        return sink.wait_for([&](const std::vector<Event>& evs) {
            std::size_t k = 0;
            for (auto& e : evs)
                if (e.name == "serial:auto" && e.payload["id"] == id) ++k;
            return k >= n;
        });
    }
    // Uses the system clock because the reports' "at" is compared with Unix time in milliseconds.
    static std::uint64_t unix_ms() {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count());
    }
    // Sum of sends and bytes over the progress reports; checks their shape.
    std::pair<std::uint64_t, std::uint64_t> totals(const std::vector<Json>& rs) {
        // Holds the previous report's time, since times may repeat but not go back. The final
        // report is skipped: its "at" is 0 and would break that order.
        std::uint64_t sends = 0, bytes = 0, at = 0;
        for (auto& r : rs) {
            if (r["stopped"] == true) continue;
            EXPECT_GE(r["sends"].get<std::uint64_t>(), 1u);
            EXPECT_GE(r["at"].get<std::uint64_t>(), at);
            EXPECT_TRUE(r["error"].is_null());
            at = r["at"].get<std::uint64_t>();
            sends += r["sends"].get<std::uint64_t>();
            bytes += r["bytes"].get<std::uint64_t>();
        }
        return {sends, bytes};
    }
};

// The zeros show that counts belong to one report and are not running totals. The comparison is on
// dumped text, so the order of the keys matters as well.
const char* kFinalNoError = R"({"sends":0,"bytes":0,"at":0,"stopped":true,"error":null})";

std::string final_part(Json report) {
    report.erase("id");
    return report.dump();
}

}  // namespace

TEST_F(AutoSendFixture, LongIntervalReportsEverySend) {
    ASSERT_TRUE(session.open("X", {}).ok());
    const auto before = unix_ms();
    ASSERT_TRUE(session.auto_start(Bytes{0x41, 0x42}, 1000, 7).ok());
    ASSERT_TRUE(wait_reports(7, 1));
    session.auto_stop();
    auto rs = reports(7);
    // At least one progress report and the final one; a slow machine may fit in more sends, which
    // is why the checks below loop.
    ASSERT_GE(rs.size(), 2u);
    EXPECT_EQ(rs[0]["sends"], 1);
    EXPECT_EQ(rs[0]["bytes"], 2);
    EXPECT_GE(rs[0]["at"].get<std::uint64_t>(), before);
    EXPECT_LE(rs[0]["at"].get<std::uint64_t>(), unix_ms());
    EXPECT_EQ(rs[0].dump().substr(0, 7), R"({"id":7)");
    for (std::size_t i = 0; i + 1 < rs.size(); ++i) EXPECT_EQ(rs[i]["sends"], 1);
    EXPECT_EQ(final_part(rs.back()), kFinalNoError);
    // Each report but the last stands for one send of two bytes, so three reports mean four bytes
    // written.
    EXPECT_EQ(state->written_bytes().size(), 2 * (rs.size() - 1));
}

TEST_F(AutoSendFixture, ShortIntervalsAreReportedInBunches) {
    ASSERT_TRUE(session.open("X", {}).ok());
    for (std::uint64_t interval : {5u, 0u}) {
        SCOPED_TRACE(interval);
        // Gives the runs separate ids, 105 and 100, so that reports() keeps them apart.
        const std::uint64_t id = 100 + interval;
        // The fake link keeps counting across both runs, so each is measured from its own start.
        const std::size_t writes_before = state->writes();
        ASSERT_TRUE(session.auto_start(Bytes{1, 2, 3}, interval, id).ok());
        // At 5 ms, 40 writes take about 200 ms, long enough for several bunches.
        ASSERT_TRUE(wait_until([&] { return state->writes() >= writes_before + 40; }));
        session.auto_stop();
        auto rs = reports(id);
        ASSERT_FALSE(rs.empty());
        EXPECT_EQ(final_part(rs.back()), kFinalNoError);
        auto [sends, bytes] = totals(rs);
        // Every send is counted exactly once, and reports come in bunches
        // (one per 50 ms, so about ten sends each on an idle machine).
        EXPECT_EQ(sends, state->writes() - writes_before);
        EXPECT_EQ(bytes, 3 * sends);
        // Leaves out the final report; fewer reports than sends proves that some report covers
        // more than one.
        EXPECT_LT(rs.size() - 1, sends);
    }
}

TEST_F(AutoSendFixture, StartErrors) {
    // Nothing has been opened yet, so this start must be refused.
    EXPECT_EQ(session.auto_start(Bytes{1}, 10, 1).error(), CommandError("error.serial.closed", ""));
    ASSERT_TRUE(session.open("X", {}).ok());
    ASSERT_TRUE(session.auto_start(Bytes{1}, 1000, 1).ok());
    ASSERT_TRUE(wait_reports(1, 1));
    // Empty data fails and leaves the running run alone.
    EXPECT_EQ(session.auto_start(Bytes{}, 10, 2).error(), CommandError("error.serial.io", "empty data"));
    // A run that had been ended would have left a stopped report here.
    for (auto& r : reports(1)) EXPECT_EQ(r["stopped"], false);
    EXPECT_GE(state->writes(), 1u);
    // Makes duplicating the link's handle fail. The error must come back from auto_start itself,
    // so run 3 never reports anything.
    state->clone_error = "no more handles";
    EXPECT_EQ(session.auto_start(Bytes{1}, 10, 3).error(), CommandError("error.serial.io", "no more handles"));
    EXPECT_TRUE(reports(3).empty());
}

TEST_F(AutoSendFixture, NewStartEndsTheOldRunFirst) {
    ASSERT_TRUE(session.open("X", {}).ok());
    ASSERT_TRUE(session.auto_start(Bytes{1}, 1000, 1).ok());
    ASSERT_TRUE(wait_reports(1, 1));
    ASSERT_TRUE(session.auto_start(Bytes{2}, 1000, 2).ok());
    ASSERT_TRUE(wait_reports(2, 1));
    session.auto_stop();
    // Labels each event by run, with "end" for a final report. The expected sequence is like "1",
    // "1end", "2", "2end", with no report of the new run ahead of the old one's end.
    std::vector<std::string> order;
    for (auto& e : sink.named("serial:auto"))
        order.push_back(std::to_string(e.payload["id"].get<int>()) + (e.payload["stopped"] == true ? "end" : ""));
    auto old_end = std::find(order.begin(), order.end(), "1end");
    auto new_first = std::find(order.begin(), order.end(), "2");
    ASSERT_NE(old_end, order.end());
    EXPECT_LT(old_end, new_first);
    EXPECT_EQ(order.back(), "2end");
}

TEST_F(AutoSendFixture, WriteFailureEndsTheRunWithItsError) {
    // The start still succeeds, because the error only appears when the run makes its first write.
    state->write_error = "no TCP client connected";
    ASSERT_TRUE(session.open("X", {}).ok());
    ASSERT_TRUE(session.auto_start(Bytes{1}, 10, 5).ok());
    ASSERT_TRUE(wait_reports(5, 1));
    auto rs = reports(5);
    // The failed write is not counted and gives no progress report of its own; the error travels
    // in the final report.
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].dump(),
              R"({"id":5,"sends":0,"bytes":0,"at":0,"stopped":true,"error":{"code":"error.serial.io","params":{"detail":"no TCP client connected"}}})");
    session.auto_stop();  // nothing left to stop
    // Stopping a run that ended by itself must not add a second final report.
    EXPECT_EQ(reports(5).size(), 1u);
}

TEST_F(AutoSendFixture, CloseDuringARunEndsItWithoutError) {
    ASSERT_TRUE(session.open("X", {}).ok());
    ASSERT_TRUE(session.auto_start(Bytes{1}, 2, 9).ok());
    ASSERT_TRUE(wait_reports(9, 1));
    session.close();
    // Read without waiting: close() must not return before the run has ended and its final report
    // is out.
    auto rs = reports(9);
    EXPECT_EQ(final_part(rs.back()), kFinalNoError);
    // Covers the session's own handle and the one duplicated for the run.
    EXPECT_EQ(state->live_handles(), 0);
    const auto writes = state->writes();
    // 30 ms is 15 intervals of this run, so a sender still alive would show up in the count.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(state->writes(), writes);
}
