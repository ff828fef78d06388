#include <gtest/gtest.h>

#include <cmath>
#include <charconv>
#include <limits>
#include <random>
#include <string>

#include "core/wave/number_reader.h"

using tidewire::wave::read_number;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
    const char* text;
    double expected;  // NaN: must read as NaN
};

TEST(NumberReader, ReadsTheTextsDevicesSend) {
    const Case cases[] = {
        // Empty and white space.
        {"", 0}, {"   ", 0}, {"\t7\r", 7}, {"\xA0" "8\x85", 8},
        // Decimal floats.
        {"1.25", 1.25}, {" -3.40 ", -3.4}, {"+5", 5}, {"5.", 5}, {".5", 0.5}, {"-.5", -0.5},
        {"1e3", 1000}, {"2.5E-1", 0.25}, {"1e+2", 100}, {"0.1", 0.1}, {"007", 7}, {"0", 0},
        {"12345678901234567890", 12345678901234567890.0},
        // Beyond the double range: the nearest double is infinity or zero.
        {"1e999", kInf}, {"-1e999", -kInf}, {"1e-999", 0}, {"0.000e999", 0},
        {"1e99999999999999999999", kInf},
        // Radix prefixes.
        {"0x1F", 31}, {"0X1f", 31}, {"0b101", 5}, {"0B11", 3}, {"0o17", 15}, {"0O7", 7},
        {"0xFFFFFFFFFFFFFFFFFFFF", 1208925819614629174706175.0},
        {"0x", kNaN}, {"0b", kNaN}, {"0xG", kNaN}, {"-0x1", kNaN}, {"+0x1", kNaN}, {"0x-1", kNaN},
        {"0x0x1", kNaN}, {"0b102", kNaN}, {"0o8", kNaN}, {"0x1.5", kNaN},
        // Infinity words, exact.
        {"Infinity", kInf}, {"+Infinity", kInf}, {"-Infinity", -kInf}, {" Infinity ", kInf},
        {"infinity", kNaN}, {"inf", kNaN}, {"nan", kNaN}, {"NaN", kNaN}, {"--Infinity", kNaN},
        // Letters other than e/E and broken grammar.
        {"1.5V", kNaN}, {"abc", kNaN}, {"1e", kNaN}, {"e5", kNaN}, {".", kNaN}, {"-", kNaN},
        {"1.2.3", kNaN}, {"--1", kNaN}, {"1 2", kNaN}, {"1e5.0", kNaN}, {"1,5", kNaN}, {"\xE9", kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = read_number(c.text);
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(v)) << v;
        else EXPECT_EQ(v, c.expected);
    }
}

}  // namespace

namespace {

// Every decimal text converts to the nearest double, whichever internal path
// it takes: compared with the standard library's conversion.
TEST(NumberReader, DecimalsRoundToNearest) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> ndigits(1, 20), digit(0, 9), point(-1, 20), exp(-40, 40), coin(0, 3);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        if (coin(rng) == 0) text.push_back('-');
        int n = ndigits(rng), p = point(rng);
        for (int i = 0; i < n; ++i) {
            if (i == p) text.push_back('.');
            text.push_back(static_cast<char>('0' + digit(rng)));
        }
        if (coin(rng) != 0) text += "e" + std::to_string(exp(rng));
        double expected = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(r.ec, std::errc()) << text;
        ASSERT_EQ(read_number(text), expected) << text;
    }
}

}  // namespace
