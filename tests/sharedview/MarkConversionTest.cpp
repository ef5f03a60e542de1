/*
 * Tests both directions between local ink and session marks, on a shared monitor 1280 by 1000 at x
 * 1920. betaWireStroke turns an overlay stroke into a mark with coordinates as fractions of the
 * monitor, thinned, clamped and checked. betaDecodeMark turns a mark back into a stroke in overlay
 * pixels, rendering text marks through a TextCache, and betaColor reads colours.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sharedview/MarkConversion.h"
#include "support/Matchers.h"

namespace scribolta::sharedview {
namespace {

using scribolta::testing::ErrorIs;

// The shared monitor is the second one, right of a 1920-wide first monitor;
// the overlay starts at the first one's corner.
const SharedGeometry second{.region = {1920, 0, 3200, 1000}, .overlayLeft = 0, .overlayTop = 0};

// Points run from (2020, 100), with x wrapping every 1000 and y every 500, so all stay inside the
// shared monitor. The width is 12.8.
ink::Stroke line(std::size_t n, ink::Tool tool = ink::Tool::Marker) {
    ink::Stroke s;
    s.Tool = tool;
    s.Width = 12.8;
    for (std::size_t i = 0; i < n; ++i)
        s.Points.push_back(
            {1920 + 100 + static_cast<double>(i % 1000), 100 + static_cast<double>(i % 500)});
    return s;
}

TEST(MarkConversionTest, LongStrokesAreThinnedToAtMost4096Points) {
    struct Case {
        std::size_t points, sent;
        bool lastSent;
    };
    // Points are kept at a stride of ⌈n/4096⌉. 4097 points take every second one, 2049 ending on
    // index 4096, and 10,000 take every third, 3334 ending on index 9999. 10,001 also gives 3334,
    // but its last index, 10,000, is not a multiple of 3, so the final point is lost.
    for (const Case c : {Case{1, 1, true}, Case{4096, 4096, true}, Case{4097, 2049, true},
                         Case{10'000, 3334, true}, Case{10'001, 3334, false}}) {
        SCOPED_TRACE(c.points);
        ink::Stroke s = line(c.points);
        auto m = betaWireStroke(true, s, second, "m1", 7);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->Points.size(), c.sent);
        EXPECT_LE(m->Points.size(), maxMarkPoints);
        const auto& last = s.Points.back();
        // In shared coordinates, x is the distance from the monitor's left edge over its width,
        // and y is over its height.
        const collab::Point lastShared{(last.X - 1920) / 1280, last.Y / 1000};
        EXPECT_EQ(m->Points.back() == lastShared, c.lastSent);
    }
}

TEST(MarkConversionTest, PointsLeavingTheMonitorAreClampedToItsEdges) {
    ink::Stroke s;
    s.Tool = ink::Tool::Chalk;
    s.Width = 0.01;  // far below the thinnest mark
    // (2560, 500) is the monitor's centre. The next two points lie outside and are pulled to the
    // corners (0, 0) and (1, 1), and the last lies just inside.
    s.Points = {{1920 + 640, 500}, {100, -50}, {5000, 2000}, {3199.999, 999.5}};
    auto m = betaWireStroke(false, s, second, "m1", 3);
    ASSERT_TRUE(m.has_value());
    EXPECT_THAT(
        m->Points.vector(),
        ::testing::ElementsAre(collab::Point{0.5, 0.5}, collab::Point{0, 0}, collab::Point{1, 1},
                               collab::Point{(3199.999 - 1920) / 1280, 0.9995}));
    // Width 0.01 over 1280 falls below 0.0001, the thinnest mark, so it is raised to that.
    EXPECT_DOUBLE_EQ(m->Width, 0.0001);
    // Chalk goes out as "pen". With a first argument of false, Done stays false, and the epoch
    // passed in is copied.
    EXPECT_EQ(m->Tool, "pen");
    EXPECT_FALSE(m->Done);
    EXPECT_EQ(m->Epoch, 3u);
    EXPECT_TRUE(m->Color.empty());
    EXPECT_TRUE(m->Author.empty());
}

TEST(MarkConversionTest, StrokesThatCannotBeSharedAreRefused) {
    auto pose = std::make_shared<ink::inkAnchor>();
    ink::Stroke hidden = line(3);
    hidden.anchor = pose;  // not visible
    ink::Stroke beside = line(3);
    beside.Points.front() = {1919, 10};  // on the first monitor
    ink::Stroke below = line(3);
    below.Points.front() = {2000, 1000};  // bottom edge is exclusive
    ink::Stroke empty = line(0);
    // The changed first points fall just outside: x 1919 lies on the first monitor and y 1000 is
    // one past the last row. A stroke on an anchor that is not shown gets its own error.
    const std::pair<const ink::Stroke*, std::string_view> cases[] = {
        {&hidden, anchorUnseenText},
        {&beside, outsideMonitorText},
        {&below, outsideMonitorText},
        {&empty, outsideMonitorText},
    };
    for (const auto& [stroke, error] : cases)
        EXPECT_THAT(betaWireStroke(true, *stroke, second, "m", 1), ErrorIs(std::string(error)));
    // An empty region has nowhere to draw rather than dividing by zero.
    EXPECT_THAT(betaWireStroke(true, line(3), {.region = {5, 5, 5, 9}}, "m", 1),
                ErrorIs(std::string(outsideMonitorText)));
}

TEST(MarkConversionTest, AnchoredStrokesAreSentWhereTheyShow) {
    auto pose = std::make_shared<ink::inkAnchor>();
    pose->visible = true;
    // The pose sits at the shared monitor's corner, so points stored relative to it are shifted
    // back by 1920 before scaling, giving 100 / 1280.
    pose->offset = {1920, 0};
    ink::Stroke s = line(2);
    s.anchor = pose;
    for (auto& p : s.Points) p.X -= 1920;  // relative to the anchor
    auto m = betaWireStroke(true, s, second, "m", 1);
    ASSERT_TRUE(m.has_value());
    EXPECT_DOUBLE_EQ(m->Points[0].X, 100.0 / 1280);
}

TEST(MarkConversionTest, ToolsComeBackUnderTheirWireNames) {
    TextCache cache;
    const std::pair<ink::Tool, ink::Tool> table[] = {
        {ink::Tool::Chalk, ink::Tool::Chalk},
        {ink::Tool::Pen, ink::Tool::Chalk},
        {ink::Tool::Highlighter, ink::Tool::Highlighter},
        {ink::Tool::Arrow, ink::Tool::Arrow},
        {ink::Tool::Pencil, ink::Tool::Pencil},
        {ink::Tool::Marker, ink::Tool::Marker},
        {ink::Tool::Brush, ink::Tool::Brush},
        {ink::Tool::Eraser, ink::Tool::Eraser},
    };
    for (const auto& [sent, back] : table) {
        // Each tool makes the round trip through its wire name, and Pen comes back as Chalk. x
        // 2020 and width 12.8 return from fractions to pixels.
        auto m = betaWireStroke(true, line(2, sent), second, "m", 1);
        ASSERT_TRUE(m.has_value());
        m->Color = "#112233";
        auto s = betaDecodeMark(*m, second, cache);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->Tool, back);
        EXPECT_EQ(s->CollabID, "m");
        EXPECT_EQ(s->Color, (ink::InkColor{0x11, 0x22, 0x33}));
        EXPECT_NEAR(s->Points[0].X, 2020, 1e-9);
        EXPECT_NEAR(s->Width, 12.8, 1e-9);
    }
    collab::Mark unknown;
    unknown.ID = "u";
    unknown.Tool = "laser";
    unknown.Points = {{0, 0}};
    // An unknown tool name decodes as Chalk rather than failing.
    EXPECT_EQ(betaDecodeMark(unknown, second, cache)->Tool, ink::Tool::Chalk);
}

TEST(MarkConversionTest, ColoursAreReadWithOrWithoutTheHash) {
    const std::pair<std::string_view, ink::InkColor> table[] = {
        {"#438fff", {0x43, 0x8f, 0xff}},  {"438fff", {0x43, 0x8f, 0xff}},
        {"#FF0a00", {0xff, 0x0a, 0x00}},  {"#38fff", {0x43, 0x8f, 0xff}},
        {"#438fffa", {0x43, 0x8f, 0xff}}, {"#43 8ff", {0x43, 0x8f, 0xff}},
        {"zz0000", {0x43, 0x8f, 0xff}},   {"", {0x43, 0x8f, 0xff}},
    };
    // Exactly six hex digits are read, with or without '#' and in either case. Five or seven
    // digits, a space, non-hex letters or empty text all fall back to (0x43, 0x8f, 0xff).
    for (const auto& [text, colour] : table) EXPECT_EQ(betaColor(text), colour) << text;
}

// Builds a one-point text mark a quarter across and half down, with its width equal to its font
// size, both as fractions of the monitor.
collab::Mark textMark(double fontSize, std::string text = "Ciao") {
    collab::Mark m;
    m.ID = "t1";
    m.Tool = "text";
    m.Color = "#ff0000";
    m.Text = std::move(text);
    m.FontSize = fontSize;
    m.Width = fontSize;
    m.Points = {{0.25, 0.5}};
    return m;
}

TEST(MarkConversionTest, TextMarksAreDrawnBetween10And180Pixels) {
    // The height is the font size times the monitor width, 1280, clamped. 5/1280 gives 5 and is
    // raised to 10, while 0.15 · 1280 = 192 and 1.0 are cut to 180. The point (0.25, 0.5) lands at
    // (2240, 500).
    const std::pair<double, double> table[] = {
        {5.0 / 1280, 10}, {10.0 / 1280, 10}, {40.0 / 1280, 40}, {0.15, 180}, {1.0, 180}};
    for (const auto& [fontSize, height] : table) {
        TextCache cache;
        auto s = betaDecodeMark(textMark(fontSize), second, cache);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->Width, height) << fontSize;
        EXPECT_GT(s->MaskWidth, 0);
        EXPECT_EQ(s->Points[0], (ink::Point{1920 + 320, 500}));
    }
    // A text stroke's font height goes out as its size, clamped.
    ink::Stroke note = line(1, ink::Tool::Text);
    note.Width = 1280;
    note.Text = "x";
    EXPECT_DOUBLE_EQ(betaWireStroke(true, note, second, "t", 1)->FontSize, 0.15);
    note.Width = 1;
    // Outgoing sizes are the height over 1280, clamped between 0.003 and 0.15. 1280 px gives 1,
    // cut to 0.15, and 1 px gives about 0.00078, raised to 0.003.
    EXPECT_DOUBLE_EQ(betaWireStroke(true, note, second, "t", 1)->FontSize, 0.003);
}

TEST(MarkConversionTest, RenderedTextIsReusedAfterAMoveAndTheCacheIsBounded) {
    TextCache cache;
    auto first = betaDecodeMark(textMark(0.02), second, cache);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(cache.size(), 1u);
    // Poison the cached mask: a hit must use it, a render would not.
    cache.begin()->second.Mask[0] = 77;
    // The same text at another place must hit the cache, so position is not part of what the cache
    // matches on. It lands at (1920 + 0.75·1280, 0.1·1000) = (2880, 100).
    collab::Mark moved = textMark(0.02);
    moved.Points = {{0.75, 0.1}};
    auto again = betaDecodeMark(moved, second, cache);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->Mask[0], 77);
    EXPECT_EQ(again->Points[0], (ink::Point{1920 + 960, 100}));

    // Fill until the cache holds one entry more than maxCachedTexts, so the next new text finds it
    // over its bound.
    for (int i = 0; cache.size() <= maxCachedTexts; ++i)
        cache["filler" + std::to_string(i)] = ink::Stroke{};
    ASSERT_TRUE(betaDecodeMark(textMark(0.02, "nuovo"), second, cache).has_value());
    EXPECT_EQ(cache.size(), 1u);  // emptied wholesale, then the new entry
}

}  // namespace
}  // namespace scribolta::sharedview
