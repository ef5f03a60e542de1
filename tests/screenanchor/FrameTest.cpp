/*
 * Checks the two frame operations the matcher relies on. NewFrame turns an RGBA image whose rows
 * lie stride bytes apart into grey levels, each averaged over its 3 x 3 neighbourhood clipped at
 * the frame edge, and returns an empty frame for any image whose sizes do not fit its buffer.
 * Exclude clears validity inside a rectangle clipped to the frame, leaves grey levels untouched
 * and does nothing on a frame whose arrays do not match its size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "screenanchor/Frame.h"
#include "screenanchor/FrameFixtures.h"

namespace scribolta::screenanchor {
namespace {

// Lays colours out row by row, w pixels per row and rows stride bytes apart; padding is filled
// with 0xEE and alpha varies per pixel, so a reader that used either would change the grey levels.
std::vector<std::uint8_t> rgbaPixels(const std::vector<std::array<std::uint8_t, 3>>& colours,
                                     std::int64_t w, std::int64_t stride) {
    const auto h = static_cast<std::int64_t>(colours.size()) / w;
    std::vector<std::uint8_t> pix(static_cast<std::size_t>(stride * h), 0xEE);
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(colours.size()); ++i) {
        std::uint8_t* p = pix.data() + (i / w) * stride + (i % w) * 4;
        p[0] = colours[i][0];
        p[1] = colours[i][1];
        p[2] = colours[i][2];
        p[3] = static_cast<std::uint8_t>(i * 37);  // alpha plays no part
    }
    return pix;
}

TEST(NewFrameTest, WeighsChannelsThenAveragesTheClippedNeighbourhood) {
    // Grey levels 76 (red), 149 (green), 28 (blue), 255, 0 and 10; rows are
    // 16 bytes apart although a row holds 12, so padding must be skipped.
    const auto pix = rgbaPixels(
        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {10, 10, 10}}, 3, 16);
    const Frame f = NewFrame({pix, 16, 3, 2});
    ASSERT_EQ(f.W, 3);
    ASSERT_EQ(f.H, 2);
    // Corners average 4 pixels, the middle column 6; sums truncate.
    const std::vector<std::uint8_t> expected = {120, 86, 46, 120, 86, 46};
    EXPECT_EQ(f.Gray, expected);
    EXPECT_EQ(f.Valid, std::vector<std::uint8_t>(6, 1));
}

TEST(NewFrameTest, DividesByNineFourOrSixAsTheFrameEdgeAllows) {
    std::vector<std::array<std::uint8_t, 3>> colours(9, {0, 0, 0});
    colours[4] = {90, 90, 90};
    const auto pix = rgbaPixels(colours, 3, 12);
    const Frame f = NewFrame({pix, 12, 3, 3});
    // One lit centre pixel of 90: corners share it among 4 (22), edge middles among 6 (15) and the
    // centre among 9 (10).
    const std::vector<std::uint8_t> expected = {22, 15, 22, 15, 10, 15, 22, 15, 22};
    EXPECT_EQ(f.Gray, expected);
}

TEST(NewFrameTest, RefusesImagesItCannotReadWhole) {
    const std::vector<std::uint8_t> pix(4 * 4 * 3, 0);
    struct Case {
        const char* name;
        RGBAImage image;
    };
    // The buffer holds 48 bytes, exactly three 16-byte rows of four pixels. Stride 20 would need
    // 20 * 2 + 16 = 56 bytes, and the zero-sized cases pair a zero dimension with a huge one.
    const Case cases[] = {
        {"buffer one byte short", {std::span(pix).first(pix.size() - 1), 16, 4, 3}},
        {"stride shorter than a row", {pix, 12, 4, 3}},
        {"negative width", {pix, 16, -4, 3}},
        {"negative height", {pix, 16, 4, -3}},
        {"rows too far apart", {pix, 20, 4, 3}},
        // No pixels: the other side is never walked nor allocated.
        {"zero width, height 2^40", {pix, 16, 0, std::int64_t{1} << 40}},
        {"width 2^40, zero height", {pix, 16, std::int64_t{1} << 40, 0}},
        {"zero width and stride, height 2^62", {pix, 0, 0, std::int64_t{1} << 62}},
        {"zero by zero", {{}, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Frame f = NewFrame(c.image);
        EXPECT_EQ(f.W, 0) << c.name;
        EXPECT_EQ(f.H, 0) << c.name;
        EXPECT_TRUE(f.Gray.empty()) << c.name;
    }
    const Frame exact = NewFrame({pix, 16, 4, 3});
    // The exactly fitting image is accepted with 4 * 3 grey levels.
    EXPECT_EQ(exact.Gray.size(), 12u);
}

TEST(ExcludeTest, ClearsOnlyTheRectangleInsideTheFrame) {
    struct Case {
        const char* name;
        Rect r;
        std::int64_t invalid;
    };
    // On a 10 x 8 frame: inside covers 3 * 3 = 9; the corner cases clip to 2 * 1 = 2 and 2 * 2 =
    // 4; outside starts at x = 10, the frame width; empty and inverted rectangles cover nothing.
    const Case cases[] = {
        {"inside", {2, 1, 5, 4}, 9},
        {"over the top-left corner", {-3, -2, 2, 1}, 2},
        {"over the bottom-right corner", {8, 6, 40, 40}, 4},
        {"whole frame and more", {-1, -1, 11, 9}, 80},
        {"outside", {10, 0, 14, 8}, 0},
        {"empty", {4, 4, 4, 6}, 0},
        {"inverted", {6, 6, 2, 2}, 0},
    };
    for (const Case& c : cases) {
        Frame f = fixtures::uniformFrame(10, 8, 50);
        f.Exclude(c.r);
        EXPECT_EQ(std::ranges::count(f.Valid, 0), c.invalid) << c.name;
        for (std::int64_t y = 0; y < f.H; ++y) {
            for (std::int64_t x = 0; x < f.W; ++x) {
                const bool inside = x >= c.r.MinX && x < c.r.MaxX && y >= c.r.MinY && y < c.r.MaxY;
                EXPECT_EQ(f.Valid[y * f.W + x] == 0, inside) << c.name << " at " << x << "," << y;
            }
        }
        // Exclude only touches Valid; all 80 grey levels keep their value.
        EXPECT_EQ(std::ranges::count(f.Gray, 50), 80) << c.name;
    }
}

TEST(ExcludeTest, LeavesAMalformedFrameAlone) {
    // Valid holds 20 entries for an 80-pixel frame, so Exclude must leave it as it is.
    Frame f{10, 8, std::vector<std::uint8_t>(80), std::vector<std::uint8_t>(20, 1)};
    f.Exclude({0, 0, 10, 8});
    EXPECT_EQ(std::ranges::count(f.Valid, 1), 20);
}

}  // namespace
}  // namespace scribolta::screenanchor
