/*
 * Checks that New builds anchors as the matcher describes. Flat, faint, fully excluded and
 * malformed frames give no patches. Blocks keep their margins from the frame edges, only valid
 * pixels and probes are counted, and probes are ordered by distance from the mean. Patches are
 * chosen near the point and spaced apart, and the grey variance threshold is inclusive. Each test
 * builds its own frame and calls New, Locate, Ready, W and H only on the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "screenanchor/Anchor.h"
#include "screenanchor/FrameFixtures.h"
#include "screenanchor/SyntheticScreens.h"

namespace scribolta::screenanchor {
namespace {

using fixtures::noiseFrame;
using fixtures::uniformFrame;

// None of the three frames has a usable block: one grey level has zero variance, the narrow noise
// stays under the variance threshold of 140, and a fully excluded frame has no valid pixels. With
// no patches, neither search may report a match.
TEST(NewTest, UniformOrFaintContentGivesNoPatches) {
    struct Case {
        const char* name;
        Frame frame;
    };
    const Case cases[] = {
        {"one grey level", uniformFrame(800, 520, 128)},
        {"noise of variance about 37", noiseFrame(800, 520, 3, 118, 138)},
        {"strong texture, every pixel excluded",
         [] {
             Frame f = noiseFrame(800, 520, 3);
             f.Exclude({0, 0, 800, 520});
             return f;
         }()},
    };
    for (const Case& c : cases) {
        const Anchor a = New(c.frame, {400, 260});
        EXPECT_TRUE(a.patches().empty()) << c.name;
        EXPECT_FALSE(a.Ready()) << c.name;
        for (Search search : {Search::Narrow, Search::Wide}) {
            EXPECT_EQ(a.Locate(c.frame, {0, 0}, search), Match{}) << c.name;
        }
    }
}

// A block is 28 x 20. At (3, 3) it fits only when x + 28 < W - 3 and y + 20 < H - 3, so a width of
// 34 or a height of 26 leaves no room. In 48 x 38 the reference grid's next step, to x 17 or y 15,
// would reach the margin, which leaves one block.
TEST(NewTest, KeepsBlocksThreePixelsFromTheTopLeftAndFourFromTheBottomRight) {
    struct Case {
        std::int64_t w, h;
        std::size_t patches;
    };
    // 35 x 27 is the smallest frame with room for one block at (3, 3).
    const Case cases[] = {{35, 27, 1}, {34, 27, 0}, {35, 26, 0}, {34, 26, 0}, {48, 38, 1}};
    for (const Case& c : cases) {
        const Anchor a = New(noiseFrame(c.w, c.h, 11), {3, 3});
        ASSERT_EQ(a.patches().size(), c.patches) << c.w << "x" << c.h;
        if (c.patches == 1) {
            EXPECT_EQ(a.patches()[0].x, 3);
            EXPECT_EQ(a.patches()[0].y, 3);
            // A lone patch is not enough for Ready.
            EXPECT_FALSE(a.Ready());
        }
    }
    // Points of interest at the frame's corners push the blocks to its edges.
    const Frame f = noiseFrame(800, 520, 5);
    // Each corner point puts the grid start below the 3-pixel margin, so the blocks must be
    // clamped to it.
    for (Point p : {Point{0, 0}, Point{799, 0}, Point{0, 519}, Point{799, 519}}) {
        const Anchor a = New(f, p);
        ASSERT_EQ(a.patches().size(), 3u);
        for (const patch& q : a.patches()) {
            EXPECT_GE(q.x, 3);
            EXPECT_GE(q.y, 3);
            EXPECT_LE(q.x + 28, 800 - 4);
            EXPECT_LE(q.y + 20, 520 - 4);
        }
    }
}

// The 35 x 27 frame has one possible block, at (3, 3); its probe grid sits
// on block rows 2, 7, 12, 17 and columns 2, 8, 14, 20, 26.
TEST(NewTest, CountsOnlyValidPixelsAndProbes) {
    // Subtracting the block origin 3 turns frame exclusions into block coordinates. Frame columns
    // 5, 11 and 17 are probe columns 2, 8 and 14, and each takes 4 probes and 20 pixels. Frame
    // rows 3, 4, 6 and 7 are block rows 0, 1, 3 and 4, at 28 pixels each. A block needs at least
    // 12 probes and 476 valid pixels, so 8 probes or 448 pixels drop it.
    struct Case {
        const char* name;
        std::vector<Rect> excluded;  // in frame pixels
        bool kept;
        std::size_t probes;
        std::size_t pixels;
    };
    const Case cases[] = {
        {"all valid", {}, true, 20, 560},
        {"two probe columns out: 12 probes left", {{5, 0, 6, 27}, {11, 0, 12, 27}}, true, 12, 520},
        {"three probe columns out: 8 probes left",
         {{5, 0, 6, 27}, {11, 0, 12, 27}, {17, 0, 18, 27}},
         false,
         0,
         500},
        {"three rows between probes out: 476 pixels",
         {{0, 3, 35, 5}, {0, 6, 35, 7}},
         true,
         20,
         476},
        {"four rows between probes out: 448 pixels", {{0, 3, 35, 5}, {0, 6, 35, 8}}, false, 0, 448},
    };
    for (const Case& c : cases) {
        Frame f = noiseFrame(35, 27, 21);
        for (const Rect& r : c.excluded) f.Exclude(r);
        const Anchor a = New(f, {3, 3});
        ASSERT_EQ(a.patches().size(), c.kept ? 1u : 0u) << c.name;
        if (!c.kept) continue;
        const patch& p = a.patches()[0];
        EXPECT_EQ(p.probes.size(), c.probes) << c.name;
        EXPECT_EQ(p.pixels.size(), c.pixels) << c.name;
        for (const sample& s : p.pixels) {
            // Samples hold block-relative positions, so the frame index adds the block origin 3 on
            // both axes.
            EXPECT_NE(f.Valid[(3 + s.y) * 35 + 3 + s.x], 0) << c.name;
            EXPECT_EQ(s.v, f.Gray[(3 + s.y) * 35 + 3 + s.x]) << c.name;
        }
    }
}

// The block spans frame rows 3 to 22, ten at each level, so the mean is 100 and every probe is 20
// away from it. After frame column 23 (block column 20) is set to 250, the mean rises to 59000 /
// 560, about 105.4. The four 250 probes, about 145 from the mean, then lead in row order 2, 7, 12,
// 17.
TEST(NewTest, OrdersProbesByDistanceFromTheMeanKeepingGridOrderOnTies) {
    // Stripes of two levels: every probe is equally far from the mean, so
    // the probes stay in grid order; one brighter column comes first.
    Frame f = uniformFrame(35, 27, 0);
    for (std::int64_t y = 0; y < 27; ++y) {
        for (std::int64_t x = 0; x < 35; ++x) f.Gray[y * 35 + x] = (y % 2 == 0) ? 80 : 120;
    }
    const Anchor plain = New(f, {3, 3});
    ASSERT_EQ(plain.patches().size(), 1u);
    std::vector<std::pair<int, int>> order;
    for (const sample& s : plain.patches()[0].probes) order.emplace_back(s.y, s.x);
    EXPECT_TRUE(std::ranges::is_sorted(order));

    for (std::int64_t y = 0; y < 27; ++y) f.Gray[y * 35 + 3 + 20] = 250;
    const Anchor bright = New(f, {3, 3});
    ASSERT_EQ(bright.patches().size(), 1u);
    const auto& probes = bright.patches()[0].probes;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(probes[i].x, 20);
        EXPECT_EQ(probes[i].v, 250);
    }
    EXPECT_EQ(probes[0].y, 2);
    EXPECT_EQ(probes[3].y, 17);
}

// The reach is min(800 / 3, 150) = 150, so blocks start at x 270 and y 100 and step by 14 and 12.
// The test checks that grid, a falling quality, and a gap of at least 36 in x or 28 in y between
// every pair.
TEST(NewTest, ChoosesThreeSpacedPatchesNearThePoint) {
    const auto canvas = synthetic::makeCanvas(synthetic::Content::Text, 9, 800, 520);
    const Frame f = synthetic::frameView(canvas, 0, 0, 800, 520);
    const Point p{420, 250};
    const Anchor a = New(f, p);
    ASSERT_EQ(a.patches().size(), 3u);
    EXPECT_TRUE(a.Ready());
    EXPECT_EQ(a.W(), 800);
    EXPECT_EQ(a.H(), 520);
    const auto ps = a.patches();
    for (std::size_t i = 0; i < ps.size(); ++i) {
        EXPECT_LE(std::abs(ps[i].x - p.x), 150);
        EXPECT_LE(std::abs(ps[i].y - p.y), 150);
        EXPECT_EQ((ps[i].x - (p.x - 150)) % 14, 0);
        EXPECT_EQ((ps[i].y - (p.y - 150)) % 12, 0);
        if (i > 0) {
            EXPECT_GE(ps[i - 1].quality, ps[i].quality);
        }
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_TRUE(std::abs(ps[i].x - ps[j].x) >= 36 || std::abs(ps[i].y - ps[j].y) >= 28);
        }
    }
}

// The one block of a 35 x 27 frame holding three grey levels: `spread`
// pixels below the mean by `step`, as many above, the rest at the mean, for
// a variance of exactly 2 * spread * step^2 / 560.
Frame threeLevelBlock(int spread, int step) {
    // Pixels are placed row by row from (3, 3) across the 28-wide block. Equal counts at ±step
    // keep the mean at 100; spread 200 fills 400 pixels, rows 3 to 17.
    Frame f = uniformFrame(35, 27, 100);
    for (int i = 0; i < 2 * spread; ++i) {
        const std::int64_t x = 3 + i % 28;
        const std::int64_t y = 3 + i / 28;
        f.Gray[y * 35 + x] = static_cast<std::uint8_t>(i < spread ? 100 - step : 100 + step);
    }
    return f;
}

// 2 * 168 * 15² / 560 = 135 is rejected and 2 * 200 * 14² / 560 = 140 is kept, so a variance equal
// to the threshold passes.
TEST(NewTest, KeepsBlocksFromAGreyVarianceOfExactly140) {
    struct Case {
        const char* name;
        int spread, step;
        bool kept;
    };
    const Case cases[] = {
        {"variance 135", 168, 15, false},
        {"variance 140", 200, 14, true},
    };
    for (const Case& c : cases) {
        const Anchor a = New(threeLevelBlock(c.spread, c.step), {3, 3});
        EXPECT_EQ(a.patches().size(), c.kept ? 1u : 0u) << c.name;
    }
}

// Valid one entry shorter than Gray yields no patches, but W and H are still recorded.
TEST(NewTest, RefusesAMalformedFrame) {
    Frame f = noiseFrame(100, 80, 1);
    f.Valid.pop_back();
    const Anchor a = New(f, {50, 40});
    EXPECT_TRUE(a.patches().empty());
    EXPECT_EQ(a.W(), 100);
    EXPECT_EQ(a.H(), 80);
}

}  // namespace
}  // namespace scribolta::screenanchor
