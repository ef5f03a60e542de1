/*
 * Checks that the standard and URL-safe Base64 codecs encode each sample, decode it back and
 * refuse malformed text, and that hex round-trips and refuses bad input.
 */
#include <gtest/gtest.h>

#include "base/Base64.h"
#include "base/Hex.h"
#include "support/Matchers.h"

namespace scribolta {
namespace {

struct RoundTrip {
    Bytes data;
    const char* standard;
    const char* url;
};

TEST(Base64, EncodesBothAlphabets) {
    // The inputs cover lengths 0 to 5 bytes. The URL form drops the padding, and bytes reaching
    // the top indices show '+' and '/' against '-' and '_'.
    const RoundTrip cases[] = {
        {{}, "", ""},
        {{0x66}, "Zg==", "Zg"},
        {{0x66, 0x6f}, "Zm8=", "Zm8"},
        {{0x66, 0x6f, 0x6f}, "Zm9v", "Zm9v"},
        {{0x00, 0x01, 0x02, 0xFA, 0xFB}, "AAEC+vs=", "AAEC-vs"},
        {{0xFB, 0xFF, 0xBF}, "+/+/", "-_-_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(c.data), c.standard);
        EXPECT_EQ(base64UrlEncode(c.data), c.url);
        EXPECT_EQ(base64Decode(c.standard).value(), c.data) << c.standard;
        EXPECT_EQ(base64UrlDecode(c.url).value(), c.data) << c.url;
    }
}

// Standard decoding needs exact padding and zero leftover bits, and refuses whitespace, URL
// characters and text after padding. URL decoding refuses padding, '+' and '/'.
TEST(Base64, StrictDecodersRefuseSloppyInput) {
    const char* badStandard[] = {"Zg",   "Zg=",  "Zh==", "Zm9=", "Z===", "Zm9v\n", "Zm 9v", "Zm-v",
                                 "Zg==Zg==", "=Zg=", "Zm9v====", "A"};
    for (const char* text : badStandard) EXPECT_FALSE(base64Decode(text).has_value()) << text;
    const char* badUrl[] = {"Zg==", "Zg=", "Zh", "Zm9", "Zm+v", "Zm/v", "A", "Zm9v\n"};
    for (const char* text : badUrl) EXPECT_FALSE(base64UrlDecode(text).has_value()) << text;
}

TEST(Hex, RoundTripAndRefusals) {
    Bytes data{0x00, 0xAB, 0xFF};
    EXPECT_EQ(hexEncode(data), "00abff");
    EXPECT_EQ(hexDecode("00ABff").value(), data);
    // An odd number of digits or a non-hex digit is refused.
    EXPECT_FALSE(hexDecode("abc").has_value());
    EXPECT_FALSE(hexDecode("zz").has_value());
}

}  // namespace
}  // namespace scribolta
