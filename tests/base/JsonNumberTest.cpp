// exactDecimal is the parser's internal conversion, which a new parser
// version may change or drop: these pin its answers against the compiler's
// own rounding of the same literals and against strtod.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "base/JsonNumber.h"

namespace scribolta::json {
namespace {

using detail::exactDecimal;

TEST(ExactDecimalTest, GivesTheNearestDouble) {
    struct Case {
        const char* name;
        std::uint64_t mantissa;
        std::int64_t power;
        bool negative;
        double expected;
    };
    const Case cases[] = {
        {"one", 1, 0, false, 1.0},
        {"a coordinate", 4182736450918273, -16, false, 0.4182736450918273},
        {"largest exact mantissa, negative", 9007199254740991, -22, true, -9007199254740991e-22},
        {"nineteen digits", 1234567890123456789, -19, false, 0.1234567890123456789},
        {"twenty digits", 18446744073709551615u, -20, false, 0.18446744073709551615},
        {"largest double", 17976931348623157, 292, false, 1.7976931348623157e308},
        {"subnormal", 123456789, -320, false, 1.23456789e-312},
        {"below the smallest subnormal", 1, -342, false, 0.0},
    };
    for (const Case& c : cases) {
        double out = -1;
        ASSERT_TRUE(exactDecimal(c.mantissa, c.power, c.negative, out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
    double zero = 1;
    ASSERT_TRUE(exactDecimal(0, 5, true, zero));
    EXPECT_EQ(zero, 0.0);
    EXPECT_TRUE(std::signbit(zero));
}

TEST(ExactDecimalTest, LeavesWhatOverflowsToTheGeneralReader) {
    double out = 0;
    EXPECT_FALSE(exactDecimal(18446744073709551615u, 308, false, out));
    EXPECT_FALSE(exactDecimal(2, 308, true, out));
}

TEST(ExactDecimalTest, AgreesWithStrtodOnSeededDecimals) {
    std::mt19937_64 rng(2024);
    std::uniform_int_distribution<std::int64_t> power(-342, 280);
    int undecided = 0;
    for (int i = 0; i < 100000; ++i) {
        // Mantissas of every length, not only full 64-bit ones.
        const std::uint64_t mantissa = rng() >> (rng() % 64);
        const std::int64_t p = power(rng);
        const bool negative = (rng() & 1) != 0;
        double out = 0;
        if (!exactDecimal(mantissa, p, negative, out)) {
            ++undecided;
            continue;
        }
        char text[64];
        std::snprintf(text, sizeof text, "%s%llue%lld", negative ? "-" : "",
                      static_cast<unsigned long long>(mantissa), static_cast<long long>(p));
        ASSERT_EQ(out, std::strtod(text, nullptr)) << text;
    }
    // It may decline a value only in rare cases of exact ties.
    EXPECT_LE(undecided, 10);
}

}  // namespace
}  // namespace scribolta::json
