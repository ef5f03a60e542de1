#include <gtest/gtest.h>

#include "base/Utf8.h"

namespace scribolta::utf8 {
namespace {

TEST(Utf8, ValidityAndCounting) {
    struct Case {
        std::string text;
        bool valid;
        std::size_t count;
        std::size_t utf16;  // a character beyond U+FFFF takes two units
    };
    const Case cases[] = {
        {"", true, 0, 0},
        {"abc", true, 3, 3},
        {"é€😀", true, 3, 4},
        {"a\xff", false, 2, 2},
        {"\xe2\x82", false, 2, 2},          // truncated: each byte counts
        {"\xed\xa0\x80", false, 3, 3},      // a surrogate
        {"\xc0\xaf", false, 2, 2},          // overlong
        {"\xf4\x90\x80\x80", false, 4, 4},  // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValid(c.text), c.valid) << c.text;
        EXPECT_EQ(codePointCount(c.text), c.count) << c.text;
        EXPECT_EQ(utf16Length(c.text), c.utf16) << c.text;
    }
}

TEST(Utf8, TrimSpaceUsesUnicodeWhiteSpace) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"  a b \t\n", "a b"},
        {"\u00a0\u2003x\u3000", "x"},
        {"\u0085x\u2028\u2029", "x"},
        {"\u200bx", "\u200bx"},  // zero-width space is not white space
        {"\xff x \xff", "\xff x \xff"},
        {" \xff ", "\xff"},
        {"   ", ""},
        {"x\xe2\x80", "x\xe2\x80"},  // a truncated sequence is not space
    };
    for (const auto& c : cases) EXPECT_EQ(trimSpace(c.in), c.out) << c.in;
}

TEST(Utf8, ToLowerMapsEveryCodePoint) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"Mario.Rossi@Example.COM", "mario.rossi@example.com"},
        {"ÀÉÎÕÜ", "àéîõü"},
        {"ΑΒΓ", "αβγ"},
        {"İ", "i"},
        {"ÄBC\xff", "äbc\xef\xbf\xbd"},
        {"ABC\xff", "abc\xef\xbf\xbd"},
    };
    for (const auto& c : cases) EXPECT_EQ(toLower(c.in), c.out) << c.in;
    // ASCII-only text keeps its bytes, as Go's fast path does.
    EXPECT_EQ(toLower("A\x7f"), "a\x7f");
}

}  // namespace
}  // namespace scribolta::utf8
