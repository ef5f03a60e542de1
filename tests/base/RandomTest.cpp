/*
 * Checks identifier generation and the manual clock: RandomID must give 32 URL-safe base64
 * characters that decode to 24 bytes, newHexID must pass isHexID, which accepts only 32 lowercase
 * hex digits, and ManualClock must convert its Unix milliseconds to seconds.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/Clock.h"
#include "base/Random.h"

namespace scribolta {
namespace {

TEST(Random, IdentifiersHaveTheirFormAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto id = RandomID();
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        // 24 bytes are a multiple of three, so they encode to exactly 32 characters with no
        // padding.
        EXPECT_EQ(base64UrlDecode(id).value().size(), 24u);
        auto hex = newHexID();
        EXPECT_TRUE(isHexID(hex)) << hex;
        seen.insert(id);
        seen.insert(hex);
    }
    // 400 distinct entries means no collision within either kind of identifier or between the two
    // kinds.
    EXPECT_EQ(seen.size(), 400u);
}

TEST(Random, HexIdValidation) {
    struct Case {
        const char* id;
        bool ok;
    };
    // Uppercase digits, 31 or 33 characters, a non-hex letter, a path-like string of the right
    // length and the empty string are all refused.
    const Case cases[] = {
        {"0123456789abcdef0123456789abcdef", true},
        {"0123456789ABCDEF0123456789abcdef", false},
        {"0123456789abcdef0123456789abcde", false},
        {"0123456789abcdef0123456789abcdef0", false},
        {"0123456789abcdef0123456789abcdeg", false},
        {"../../etc/passwd0123456789abcdef", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isHexID(c.id), c.ok) << c.id;
}

TEST(Clock, ManualClockDrivesUnixTimes) {
    ManualClock clock(1'700'000'000'999);
    // The 999 extra milliseconds are dropped when converting to seconds.
    EXPECT_EQ(clock.unixSeconds(), 1'700'000'000);
    clock.advance(std::chrono::hours(12));
    EXPECT_EQ(clock.unixMillis(), 1'700'000'000'999 + 12 * 3600 * 1000);
    clock.setUnixMillis(-1);
    // -1 ms gives -1 s, not 0, so the conversion rounds down rather than toward zero.
    EXPECT_EQ(clock.unixSeconds(), -1);
    EXPECT_GT(systemClock().unixSeconds(), 1'600'000'000);
}

}  // namespace
}  // namespace scribolta
