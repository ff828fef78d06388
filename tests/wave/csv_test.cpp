/*
 * Checks the CSV export from the smallest piece up: the text of one number, the quoting of one
 * field, whole documents built from hand-made snapshots, and last a store filled through a
 * protocol. The expected documents fix the layout: a byte order mark, a header that starts with
 * index, one row for each sample index, and CRLF between rows but not after the last. A cell stays
 * empty where a channel has a gap or no sample yet.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/wave/csv.h"
#include "core/wave/number_format.h"
#include "core/wave/store.h"
#include "tests/wave/wave_test_util.h"

using namespace tidewire::wave;

namespace {

const std::string kBom = "\xEF\xBB\xBF";
const float kNaNf = std::numeric_limits<float>::quiet_NaN();

TEST(CsvValue, ShortestPlainText) {
    struct Case {
        double v;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Values within float range are rounded to 32 bits first: 123456789 becomes 123456792, whose
    // shortest unique digits are 12345679, padded with a zero.
    const Case cases[] = {
        {0.1f, "0.1"},  // the 32-bit value, shortest
        {12.5, "12.5"},
        {-3, "-3"},
        {3, "3"},
        {0, "0"},
        {-0.0, "0"},
        {1e-7f, "0.0000001"},
        {0.1f * 2.0 + 1, "1.2"},  // rounded to 32 bits before formatting
        {1e38, "100000000000000000000000000000000000000"},
        {123456789, "123456790"},
        {1e39, "1000000000000000000000000000000000000000"},  // beyond float: as a double
        {-1.4e-45, "-0.000000000000000000000000000000000000000000001"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
        {std::nan(""), "NaN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csv_value_text(c.v), c.text);
    }
    EXPECT_EQ(plain_decimal(0.1), "0.1");
    EXPECT_EQ(plain_decimal(1.5e300).size(), 301u);
}

TEST(CsvField, QuotesOnlyWhenNeeded) {
    EXPECT_EQ(csv_field("temp"), "temp");
    EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
    EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csv_field("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(csv_field("cr\r"), "\"cr\r\"");
    EXPECT_EQ(csv_field("温度"), "温度");
}

TEST(Csv, TwoChannelsWithAGap) {
    WaveSnapshot snap = {
        {"CH1", 1, 0, 0, 3, {1, 2.5f, kNaNf}},
        {"temp", 1, 0, 0, 3, {10, 20, 30}},
    };
    EXPECT_EQ(build_csv(snap), kBom + "index,CH1,temp\r\n0,1,10\r\n1,2.5,20\r\n2,,30");
}

TEST(Csv, LateChannelQuotedNameAndScaling) {
    // Gain 2 and offset 1 turn 0.1 into 1.2. The second channel starts at index 5, so its cells in
    // rows 0 to 4 are empty.
    WaveSnapshot snap = {
        {"a,b", 2, 1, 0, 7, {0, 0.1f, 1, 1, 1, 1, std::numeric_limits<float>::infinity()}},
        {"late", 1, 0, 5, 7, {5, 6}},
    };
    EXPECT_EQ(build_csv(snap), kBom + "index,\"a,b\",late\r\n0,1,\r\n1,1.2,\r\n2,3,\r\n3,3,\r\n4,3,\r\n5,3,5"
                                      "\r\n6,Infinity,6");
}

TEST(Csv, EmptyStoreGivesOnlyTheHeader) {
    // The comma after index stays even without channels.
    EXPECT_EQ(build_csv({}), kBom + "index,");
    WaveSnapshot empty_channel = {{"CH1", 1, 0, 4, 4, {}}};
    EXPECT_EQ(build_csv(empty_channel), kBom + "index,CH1");
}

TEST(Csv, StartsAtTheOldestHeldIndex) {
    WaveStore store(4);  // a small ring limit stands for the 1048576 of the real store
    ASSERT_TRUE(store.set_protocol("firewater").ok());
    // Six frames in a ring of four leave indexes 2 to 5. The second channel joins at index 3, and
    // 1e39 overflows the stored 32-bit sample to infinity.
    auto lines = fixtures::bytes("a:1\na:2\na:3\na:4,40\na:5,50\na:6,1e39\n");
    store.ingest(lines);
    EXPECT_EQ(build_csv(store.snapshot()), kBom + "index,CH1,CH2\r\n2,3,\r\n3,4,40\r\n4,5,50\r\n5,6,Infinity");
}

}  // namespace
