// Text-note masks: size, wrapping and cut-off (not exact glyph pixels, which
// belong to the font renderer).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ink/TextMask.h"
#include "support/Matchers.h"

namespace scribolta::ink {
namespace {

using testing::ErrorIs;

Stroke note(const std::string& text, int size = 30) {
    auto r = makeTextStroke(text, 10, 20, 30, size, 12.5, 40);
    EXPECT_TRUE(r.has_value()) << r.error().text();
    return r.value_or(Stroke{});
}

// Columns of the mask that hold any ink.
int inkedColumns(const Stroke& s) {
    int count = 0;
    for (int x = 0; x < s.MaskWidth; ++x) {
        for (int y = 0; y < s.MaskHeight; ++y) {
            if (s.Mask[static_cast<std::size_t>(y * s.MaskWidth + x)] != 0) {
                ++count;
                break;
            }
        }
    }
    return count;
}

TEST(TextMask, NoteCarriesItsTextColourCornerAndMask) {
    const Stroke s = note("Ciao");
    EXPECT_EQ(s.Tool, Tool::Text);
    EXPECT_EQ(s.Color, (InkColor{10, 20, 30}));
    EXPECT_EQ(s.Points, (std::vector<Point>{{12.5, 40}}));
    EXPECT_EQ(s.Text, "Ciao");
    EXPECT_EQ(s.Width, 30);
    ASSERT_EQ(s.Mask.size(), static_cast<std::size_t>(s.MaskWidth * s.MaskHeight));
    // Anti-aliased grey: full and partial coverage both occur.
    EXPECT_TRUE(std::ranges::any_of(s.Mask, [](auto v) { return v == 255; }));
    EXPECT_TRUE(std::ranges::any_of(s.Mask, [](auto v) { return v > 0 && v < 255; }));
}

TEST(TextMask, SizeIsTheEmSize) {
    const Stroke small = note("Hello", 20), large = note("Hello", 80);
    // One line: its height plus the 4-pixel margin, in proportion to the size.
    EXPECT_NEAR((large.MaskHeight - 4) / double(small.MaskHeight - 4), 4.0, 0.15);
    EXPECT_NEAR((large.MaskWidth - 4) / double(small.MaskWidth - 4), 4.0, 0.3);
    // A marker face is taller than its em, but not twice.
    EXPECT_GT(large.MaskHeight - 4, 80);
    EXPECT_LT(large.MaskHeight - 4, 160);
}

TEST(TextMask, ExplicitLineBreaksAreKept) {
    const Stroke one = note("ab"), two = note("ab\ncd"), three = note("ab\r\ncd\rx");
    const int line = one.MaskHeight - 4;
    EXPECT_EQ(two.MaskHeight - 4, 2 * line);
    EXPECT_EQ(three.MaskHeight - 4, 3 * line);
    EXPECT_EQ(note("ab cd").MaskHeight, one.MaskHeight);
}

TEST(TextMask, LongParagraphWrapsAt1000Pixels) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "parola ";
    const Stroke s = note(text);
    const int line = note("parola").MaskHeight - 4;
    EXPECT_LE(s.MaskWidth, 1000 + 4);
    EXPECT_GT(s.MaskWidth, 800);  // lines are filled, not broken early
    EXPECT_GE((s.MaskHeight - 4) / line, 2);
    EXPECT_EQ((s.MaskHeight - 4) % line, 0);
}

TEST(TextMask, WordWiderThanALineIsBrokenBetweenCharacters) {
    const Stroke s = note(std::string(200, 'W'));
    const int line = note("W").MaskHeight - 4;
    EXPECT_LE(s.MaskWidth, 1000 + 4);
    EXPECT_GT(s.MaskWidth, 900);
    EXPECT_GE((s.MaskHeight - 4) / line, 2);
}

TEST(TextMask, TallTextIsCutAt700Pixels) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "riga\n";
    const Stroke s = note(text, 40);
    EXPECT_EQ(s.MaskHeight, 700);
    EXPECT_EQ(s.Mask.size(), static_cast<std::size_t>(s.MaskWidth) * 700);
    // Ink reaches the cut: the lines below it were drawn as far as they fit.
    bool inkInLastRows = false;
    for (int y = 650; y < 700; ++y)
        for (int x = 0; x < s.MaskWidth; ++x)
            inkInLastRows |= s.Mask[static_cast<std::size_t>(y * s.MaskWidth + x)] != 0;
    EXPECT_TRUE(inkInLastRows);
}

TEST(TextMask, EmptyTextGivesAnEmptyMaskOfOneLine) {
    const Stroke s = note("");
    EXPECT_EQ(s.MaskWidth, 4);
    EXPECT_EQ(s.MaskHeight, note("x").MaskHeight);
    EXPECT_TRUE(std::ranges::all_of(s.Mask, [](auto v) { return v == 0; }));
}

TEST(TextMask, TextIsDrawnInsideTheMask) {
    const Stroke s = note("Lavagna");
    EXPECT_GT(inkedColumns(s), s.MaskWidth / 2);
}

TEST(TextMask, UnusableSizeIsRefused) {
    EXPECT_THAT(makeTextStroke("x", 0, 0, 0, 0, 0, 0), ErrorIs("text font unavailable"));
    EXPECT_THAT(makeTextStroke("x", 0, 0, 0, -30, 0, 0), ErrorIs("text font unavailable"));
}

}  // namespace
}  // namespace scribolta::ink
