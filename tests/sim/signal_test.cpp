// Signal shapes, channel assignment and the period that allows reuse.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/sim/signal.h"

namespace tidewire::sim {
namespace {

// The options read as shapes, channel count, signal frequency, amplitude and sample rate, and
// sample() overwrites the row with one value per channel.
TEST(SignalBank, ShapesAtKnownPoints) {
    // One channel per shape; sample rate 4 Hz and 1 Hz signals: quarter cycles.
    SignalBank bank({{Shape::Sine}, 1, 1.0, 2.0, 4.0});
    std::vector<double> row;
    // Sample i lies i/4 of a cycle in, so the values are 2 * sin(i * pi / 2); i = 4 closes the
    // cycle back at 0.
    const double sine[] = {0, 2, 0, -2, 0};
    for (int i = 0; i < 5; ++i) {
        bank.sample(i, row);
        ASSERT_EQ(row.size(), 1u);
        EXPECT_NEAR(row[0], sine[i], 1e-12) << i;
    }

    SignalBank square({{Shape::Square}, 1, 1.0, 1.0, 4.0});
    SignalBank saw({{Shape::Saw}, 1, 1.0, 1.0, 4.0});
    const double square_values[] = {1, 1, -1, -1};
    // A saw climbs from -1 by 2/4 per sample and drops back before it reaches +1.
    const double saw_values[] = {-1, -0.5, 0, 0.5};
    for (int i = 0; i < 4; ++i) {
        square.sample(i, row);
        EXPECT_EQ(row[0], square_values[i]) << i;
        saw.sample(i, row);
        EXPECT_DOUBLE_EQ(row[0], saw_values[i]) << i;
    }
}

TEST(SignalBank, ShapesCycleOverChannelsWithSpreadPhases) {
    SignalBank bank({{Shape::Sine, Shape::Counter}, 4, 1.0, 1.0, 100.0});
    EXPECT_EQ(bank.shape_of(2), Shape::Sine);
    EXPECT_EQ(bank.shape_of(3), Shape::Counter);
    std::vector<double> row;
    bank.sample(0, row);
    ASSERT_EQ(row.size(), 4u);
    EXPECT_NEAR(row[0], 0, 1e-12);
    EXPECT_NEAR(row[2], 0, 1e-12);  // channel 2 of 4 starts half a cycle later: sin(pi)
    // Sample 25 of 100 is a quarter cycle: sin(pi/2) = 1 on channel 0 and sin(pi/2 + pi) = -1 on
    // channel 2.
    bank.sample(25, row);
    EXPECT_NEAR(row[0], 1, 1e-12);
    EXPECT_NEAR(row[2], -1, 1e-12);
    EXPECT_EQ(row[1], 25);
    // A counter channel carries the sample index modulo kCounterWrap, so this index comes back as
    // 9.
    bank.sample(kCounterWrap + 9, row);
    EXPECT_EQ(row[3], 9);
}

TEST(SignalBank, NoiseIsBoundedAndReproducible) {
    SignalBank bank({{Shape::Noise}, 2, 1.0, 3.0, 1000.0});
    std::vector<double> a, b;
    double lowest = 0, highest = 0;
    for (int i = 0; i < 2000; ++i) {
        bank.sample(i, a);
        // Sampling the same index twice must give the same row, so noise may not depend on how
        // many calls came before.
        bank.sample(i, b);
        EXPECT_EQ(a, b);
        EXPECT_NE(a[0], a[1]);
        for (double v : a) {
            ASSERT_LE(std::abs(v), 3.0);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    }
    // The bound alone would also pass for silence; these two make sure the noise fills most of its
    // range.
    EXPECT_LT(lowest, -2.5);
    EXPECT_GT(highest, 2.5);
}

TEST(SignalBank, PeriodOnlyForRepeatingSignals) {
    EXPECT_EQ(SignalBank({{Shape::Sine, Shape::Saw}, 2, 1.0, 1.0, 1000.0}).period(), 1000u);
    // At 0 Hz the signal is constant, so a single sample repeats for ever.
    EXPECT_EQ(SignalBank({{Shape::Square}, 1, 0.0, 1.0, 1000.0}).period(), 1u);
    EXPECT_EQ(SignalBank({{Shape::Sine}, 1, 3.0, 1.0, 1000.0}).period(), 0u);    // 333.33 samples
    EXPECT_EQ(SignalBank({{Shape::Sine}, 1, 1.0, 1.0, 1e6}).period(), 0u);       // too long
    // One channel that does not repeat is enough to leave the whole bank without a period,
    // reported as 0.
    EXPECT_EQ(SignalBank({{Shape::Sine, Shape::Noise}, 2, 1.0, 1.0, 100.0}).period(), 0u);
    EXPECT_EQ(SignalBank({{Shape::Counter}, 1, 1.0, 1.0, 100.0}).period(), 0u);
}

}  // namespace
}  // namespace tidewire::sim
