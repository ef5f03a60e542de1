// The fast rasterizer against the literal reference on seeded random strokes,
// and the cases whose pixels are known by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ReferenceRasterizer.h"
#include "ink/StrokeRasterizer.h"
#include "ink/detail/RasterPath.h"

namespace scribolta::ink {
namespace {

using Raster = std::vector<std::uint32_t>;

// With ink alpha 245 this colour premultiplies to 0xF5F53E52, the value checked in the chalk disc
// test.
constexpr InkColor kRed{255, 65, 85};
// NaN and infinity feed the bad-input cases and are the empty-bounds values of inkBounds.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The colour defaults to kRed, so only tests that care about colour pass one.
Stroke line(Tool tool, double width, std::vector<Point> points, InkColor color = kRed) {
    Stroke s;
    s.Tool = tool;
    s.Width = width;
    s.Points = std::move(points);
    s.Color = color;
    return s;
}

// Pixels are 0xAARRGGBB with premultiplied colour, so the top byte is alpha.
std::uint32_t alphaOf(std::uint32_t px) {
    return px >> 24;
}

// ---- fast against literal ----

class RandomStrokes {
  public:
    // The seed fixes the whole sequence. Every helper draws from the one generator in call order,
    // so adding or reordering a draw changes every stroke that comes after it.
    explicit RandomStrokes(std::uint32_t seed) : rng_(seed) {}

    double uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng_);
    }
    // Both ends are inclusive.
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    // Coordinates are sometimes snapped to quarters, which puts pixel
    // centres at exact distances where rounding ties live.
    double coordinate(double lo, double hi) {
        const double v = uniform(lo, hi);
        return chance(0.3) ? std::round(v * 4) / 4 : v;
    }

    // Nine tools are drawn, every one except the mouse. Eighty percent of widths come from a fixed
    // list that includes 0.3, below the reference's radius floor of 0.5, and fractional widths.
    // The rest are uniform in [0, 40).
    Stroke stroke(int width, int height) {
        static constexpr Tool kTools[] = {Tool::Chalk,  Tool::Highlighter, Tool::Arrow,
                                          Tool::Pencil, Tool::Marker,      Tool::Pen,
                                          Tool::Brush,  Tool::Eraser,      Tool::Text};
        static constexpr double kWidths[] = {0.3, 1, 2, 2.5, 3, 4, 7.25, 8, 13, 22, 30};
        Stroke s;
        s.Tool = kTools[integer(0, 8)];
        s.Width = chance(0.8) ? kWidths[integer(0, 10)] : uniform(0, 40);
        s.Color = {static_cast<std::uint8_t>(integer(0, 255)),
                   static_cast<std::uint8_t>(integer(0, 255)),
                   static_cast<std::uint8_t>(integer(0, 255))};
        // One stroke in five is a single point, which paints as a disc.
        const int n = chance(0.2) ? 1 : integer(2, 14);
        // Strokes wander partly outside the raster.
        double x = coordinate(-25, width + 25), y = coordinate(-25, height + 25);
        for (int i = 0; i < n; ++i) {
            s.Points.push_back({x, y});
            // Steps are short or long with equal odds, giving both dense and sparse segments.
            x += chance(0.5) ? coordinate(-4, 4) : coordinate(-30, 30);
            y += chance(0.5) ? coordinate(-4, 4) : coordinate(-30, 30);
        }
        // A text stroke gets a mask of exactly MaskWidth × MaskHeight bytes, about 30% of them
        // zero, so the zero-skip path is exercised.
        if (s.Tool == Tool::Text) {
            s.MaskWidth = integer(1, 30);
            s.MaskHeight = integer(1, 20);
            for (int i = 0; i < s.MaskWidth * s.MaskHeight; ++i)
                s.Mask.push_back(static_cast<std::uint8_t>(chance(0.3) ? 0 : integer(0, 255)));
        }
        // About a third of strokes get an anchor. It shifts them, hides about 15% of them, and
        // clips them to a rectangle that can extend past the raster or be empty when MinX ≥ MaxX.
        if (chance(0.35)) {
            auto anchor = std::make_shared<inkAnchor>();
            anchor->offset = {coordinate(-20, 20), coordinate(-20, 20)};
            anchor->visible = chance(0.85);
            anchor->clip = {integer(-10, width), integer(-10, height), integer(0, width + 10),
                            integer(0, height + 10)};
            s.anchor = anchor;
        }
        return s;
    }

    // Half the rasters start transparent. The others get random pixels whose colour channels never
    // exceed their alpha, which keeps them valid premultiplied values.
    Raster background(int width, int height) {
        Raster r(static_cast<std::size_t>(width) * height, 0);
        if (chance(0.5)) return r;
        for (auto& px : r) {
            const std::uint32_t a = static_cast<std::uint32_t>(integer(0, 255));
            px = a << 24 | static_cast<std::uint32_t>(integer(0, static_cast<int>(a))) << 16 |
                 static_cast<std::uint32_t>(integer(0, static_cast<int>(a))) << 8 |
                 static_cast<std::uint32_t>(integer(0, static_cast<int>(a)));
        }
        return r;
    }

  private:
    std::mt19937 rng_;
};

// Index of the first differing pixel, or -1.
long firstDifference(const Raster& a, const Raster& b) {
    // Both rasters are built with the same size, so only a's length is used.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

// Each comparison runs once per instruction set the rasterizer can paint
// with, whichever one it would pick on this processor.
class EveryPath : public testing::TestWithParam<detail::RasterPath> {
  protected:
    // Unsupported instruction sets are skipped rather than failed. The forced path is read back so
    // that a force which did not take effect cannot pass silently.
    void SetUp() override {
        const auto paths = detail::availableRasterPaths();
        if (std::find(paths.begin(), paths.end(), GetParam()) == paths.end())
            GTEST_SKIP() << "this processor cannot run the " << detail::rasterPathName(GetParam())
                         << " path";
        detail::forceRasterPath(GetParam());
        ASSERT_EQ(detail::rasterPath(), GetParam());
    }
    // The reset restores the automatic choice, so later tests do not inherit a forced path.
    void TearDown() override { detail::resetRasterPath(); }
};

// Each instantiation is named by its path's name, so a failure shows which instruction set
// diverged.
INSTANTIATE_TEST_SUITE_P(StrokeRasterizer, EveryPath,
                         testing::Values(detail::RasterPath::Plain, detail::RasterPath::Sse2,
                                         detail::RasterPath::Avx),
                         [](const testing::TestParamInfo<detail::RasterPath>& info) {
                             return std::string(detail::rasterPathName(info.param));
                         });

// Sizes cycle through one-pixel-wide and one-pixel-high rasters among the six. Strokes pile up on
// the same raster, so later ones blend over earlier ones. Each stroke is compared right after it
// is painted, so the first diverging stroke is the one reported.
TEST_P(EveryPath, MatchesTheLiteralAlgorithmOnRandomStrokes) {
    struct Size {
        int width, height;
    };
    static constexpr Size kSizes[] = {{1, 1}, {1, 17}, {23, 1}, {37, 23}, {61, 45}, {97, 71}};
    RandomStrokes gen(20240611);
    int painted = 0;
    for (int round = 0; round < 1500; ++round) {
        const Size size = kSizes[round % std::size(kSizes)];
        const Raster initial = gen.background(size.width, size.height);
        Raster fast = initial, slow = initial;
        const int strokes = gen.integer(1, 4);
        for (int i = 0; i < strokes; ++i) {
            const Stroke s = gen.stroke(size.width, size.height);
            paintStroke(fast, size.width, size.height, s);
            reference::paintStroke(slow, size.width, size.height, s);
            const long diff = firstDifference(fast, slow);
            // The flat index is split into x and y with the raster width for the message.
            ASSERT_EQ(diff, -1) << "round " << round << " stroke " << i << " tool "
                                << static_cast<int>(s.Tool) << " width " << s.Width << " pixel "
                                << diff % size.width << "," << diff / size.width << " fast "
                                << std::hex << fast[diff] << " literal " << slow[diff];
        }
        // Counts the rounds in which any pixel changed.
        painted += fast != initial;
    }
    // Guards against a generator that stopped reaching the raster.
    EXPECT_GT(painted, 500);
}

TEST_P(EveryPath, MatchesTheLiteralAlgorithmOnShortArrows) {
    // The lengths straddle the reference's threshold: a head is drawn only when the length is
    // strictly above 5, so 4 and 5 have none while 5.5 and up do.
    for (double length : {4.0, 5.0, 5.5, 6.0, 6.5}) {
        for (double angle : {0.0, 0.3, 1.2, 2.5, 4.0}) {
            for (double width : {1.0, 2.0, 4.0, 9.0}) {
                const Point from{20.25, 19.5};
                const Point to{from.X + length * std::cos(angle),
                               from.Y + length * std::sin(angle)};
                // The arrow uses only its first and last points; the middle point (30, 30) must
                // have no effect on either rasterizer.
                const Stroke s = line(Tool::Arrow, width, {from, {30, 30}, to});
                Raster fast(41 * 39, 0), slow(41 * 39, 0);
                paintStroke(fast, 41, 39, s);
                reference::paintStroke(slow, 41, 39, s);
                ASSERT_EQ(firstDifference(fast, slow), -1)
                    << "length " << length << " angle " << angle << " width " << width;
            }
        }
    }
}

TEST_P(EveryPath, MatchesTheLiteralAlgorithmFarFromTheOrigin) {
    // Huge coordinates leave the fast span arithmetic for the exhaustive
    // per-pixel test; the pixels must not change.
    RandomStrokes gen(7);
    for (int round = 0; round < 60; ++round) {
        Stroke s = gen.stroke(40, 30);
        // Text is replaced with marker so that every round paints segments. The anchor is dropped
        // so the far points are neither shifted nor clipped.
        if (s.Tool == Tool::Text) s.Tool = Tool::Marker;
        s.anchor.reset();
        const double far = gen.chance(0.5) ? 3e7 : 1e12;
        // Two points far to either side make a nearly horizontal segment across the raster, and
        // the third lies far above it.
        s.Points = {{-far, gen.uniform(0, 30)}, {far, gen.uniform(0, 30)}, {15, -far}};
        Raster fast(40 * 30, 0), slow(40 * 30, 0);
        paintStroke(fast, 40, 30, s);
        reference::paintStroke(slow, 40, 30, s);
        ASSERT_EQ(firstDifference(fast, slow), -1) << "round " << round;
    }
}

TEST_P(EveryPath, MatchesTheLiteralAlgorithmOnLongWanderingStrokes) {
    // Long strokes span many bands of rows, cross themselves and come back to
    // rows painted long before; their points sit on quarter pixels, where
    // coverage rounding ties, and now and then repeat or turn right back.
    struct Case {
        Tool tool;
        double width;
        std::uint32_t seed;
    };
    static constexpr Case kCases[] = {
        {Tool::Brush, 13, 1},  {Tool::Highlighter, 22, 2}, {Tool::Pen, 2.5, 3},
        {Tool::Eraser, 30, 4}, {Tool::Chalk, 1, 5},        {Tool::Marker, 7.25, 6},
    };
    constexpr int kWidth = 211, kHeight = 157;
    for (const Case& c : kCases) {
        RandomStrokes gen(c.seed);
        // The points start empty and are filled by the walk below.
        Stroke s = line(c.tool, c.width, {}, {12, 200, 99});
        double x = gen.uniform(0, kWidth), y = gen.uniform(0, kHeight);
        double heading = gen.uniform(0, 6.3);
        for (int i = 0; i < 400; ++i) {
            // Snapping to quarter pixels puts pixel centres at exact distances, where coverage
            // rounding ties.
            s.Points.push_back({std::round(x * 4) / 4, std::round(y * 4) / 4});
            // About 3% of steps turn by roughly π, so the stroke doubles back over itself.
            heading += gen.chance(0.03) ? 3.14159 : gen.uniform(-0.4, 0.4);
            // About 5% of steps are zero, which repeats a point and gives a zero-length segment.
            const double step = gen.chance(0.05) ? 0 : gen.uniform(0.3, 7);
            // The clamp keeps the walk within 15 pixels of the raster, so the stroke keeps
            // returning to it.
            x = std::clamp(x + step * std::cos(heading), -15.0, kWidth + 15.0);
            y = std::clamp(y + step * std::sin(heading), -15.0, kHeight + 15.0);
        }
        Raster initial = gen.background(kWidth, kHeight);
        // The eraser needs something to erase.
        if (c.tool == Tool::Eraser) initial.assign(initial.size(), 0xC0804020u);
        Raster fast = initial, slow = initial;
        paintStroke(fast, kWidth, kHeight, s);
        reference::paintStroke(slow, kWidth, kHeight, s);
        const long diff = firstDifference(fast, slow);
        ASSERT_EQ(diff, -1) << "tool " << static_cast<int>(c.tool) << " width " << c.width
                            << " pixel " << diff % kWidth << "," << diff / kWidth << " fast "
                            << std::hex << fast[diff] << " literal " << slow[diff];
        // A stroke that changed nothing would make the comparison empty.
        EXPECT_NE(fast, initial);
    }
}

// ---- cases known by hand ----

TEST(StrokeRasterizer, OnePointChalkPaintsAFadingDisc) {
    // Pixel centres sit at x + 0.5, so (10.5, 10.5) is exactly the centre of pixel (10, 10).
    Raster px(21 * 21, 0);
    paintStroke(px, 21, 21, line(Tool::Chalk, 4, {{10.5, 10.5}}));
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y) * 21 + x]; };
    EXPECT_EQ(alphaOf(at(10, 10)), 245u);  // distance 0
    EXPECT_EQ(alphaOf(at(11, 11)), 245u);  // distance 1.41, within 1.5
    EXPECT_EQ(alphaOf(at(12, 10)), 123u);  // distance 2: coverage 0.5, byte 128
    EXPECT_EQ(alphaOf(at(13, 10)), 0u);    // distance 3
    EXPECT_EQ(alphaOf(at(12, 12)), 0u);    // distance 2.83, beyond 2.5
    // Premultiplied colour at full coverage: 255·245/255, 65·245/255, 85·245/255.
    EXPECT_EQ(at(10, 10), 0xF5F53E52u);
}

TEST(StrokeRasterizer, ArrowHeadFollowsItsLength) {
    // An arrow paints like the polyline P0 → P1 → barb → P1 → barb, since
    // coverage within one stroke takes the larger value and never adds up.
    struct Case {
        const char* name;
        Point from, to;
        double width;
        double head;  // 0: no head
    };
    // The head length is min(0.45·L, max(15, 4·width)). For 6 apart that is 0.45·6 = 2.7. For the
    // long case L = √6800 ≈ 82.5, so width 4 gives max(15, 16) = 16 and width 2 gives 15.
    const Case cases[] = {
        {"5 apart: no head", {10, 20}, {15, 20}, 4, 0},
        {"6 apart: head 2.7", {10, 20}, {16, 20}, 4, 2.7},
        {"long, width 4: head 16", {5, 30}, {85, 10}, 4, 16},
        {"long, width 2: head 15", {5, 30}, {85, 10}, 2, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point> expected{c.from, c.to};
        if (c.head > 0) {
            const double dx = c.to.X - c.from.X, dy = c.to.Y - c.from.Y;
            const double len = std::sqrt(dx * dx + dy * dy);
            const double ux = dx / len, uy = dy / len, k = c.head / 2;
            const Point base{c.to.X - ux * c.head, c.to.Y - uy * c.head};
            // The barbs sit at the head's base, offset by half the head length perpendicular to
            // the shaft on each side. The point order to → barb → to → barb reproduces the arrow's
            // three segments as one polyline.
            expected.push_back({base.X + uy * k, base.Y - ux * k});
            expected.push_back(c.to);
            expected.push_back({base.X - uy * k, base.Y + ux * k});
        }
        Raster arrow(100 * 50, 0), polyline(100 * 50, 0);
        // The middle point (50, 45) is ignored, as shown by the exact match with the polyline.
        paintStroke(arrow, 100, 50, line(Tool::Arrow, c.width, {c.from, {50, 45}, c.to}));
        paintStroke(polyline, 100, 50, line(Tool::Chalk, c.width, expected));
        EXPECT_EQ(firstDifference(arrow, polyline), -1);
    }
}

// The highlighter's ink limit is 78, so full coverage gives alpha (255·78 + 127)/255 = 78. At the
// crossing the larger coverage is kept instead of being composited twice.
TEST(StrokeRasterizer, HighlighterCrossingItselfKeepsOneOpacity) {
    Raster px(40 * 40, 0);
    paintStroke(
        px, 40, 40,
        line(Tool::Highlighter, 6, {{5, 20.5}, {35, 20.5}, {20.5, 35}, {20.5, 5}}, {255, 255, 0}));
    EXPECT_EQ(alphaOf(px[20 * 40 + 20]), 78u);  // the crossing
    EXPECT_EQ(alphaOf(px[20 * 40 + 10]), 78u);  // elsewhere on the line
}

// A second pass composites over the first: 245 + (245·10 + 127)/255 = 245 + 10 = 255.
TEST(StrokeRasterizer, InkIsAtMost245OpaqueUntilPaintedTwice) {
    Raster px(20 * 20, 0);
    const Stroke s = line(Tool::Chalk, 6, {{3, 10}, {17, 10}});
    paintStroke(px, 20, 20, s);
    EXPECT_EQ(alphaOf(px[9 * 20 + 10]), 245u);
    paintStroke(px, 20, 20, s);
    EXPECT_EQ(alphaOf(px[9 * 20 + 10]), 255u);
}

// The eraser scales each channel by (255 − coverage)/255, rounded down, using the raw coverage
// byte rather than the 245-limited alpha. Its colour is ignored.
TEST(StrokeRasterizer, EraserScalesChannelsByItsCoverage) {
    Raster px(21 * 21, 0xFFFFFFFFu);
    paintStroke(px, 21, 21, line(Tool::Eraser, 4, {{10.5, 10.5}}, {1, 2, 3}));
    EXPECT_EQ(px[10 * 21 + 10], 0u);           // full coverage
    EXPECT_EQ(px[10 * 21 + 12], 0x7F7F7F7Fu);  // coverage 128: 255·127/255
    EXPECT_EQ(px[10 * 21 + 13], 0xFFFFFFFFu);  // outside
}

// The anchor is default-constructed and not yet visible, so the first paint must leave the raster
// untouched.
TEST(StrokeRasterizer, AnchorHidesOffsetsAndClips) {
    auto anchor = std::make_shared<inkAnchor>();
    anchor->offset = {10, 5};
    anchor->clip = {0, 0, 15, 40};
    Stroke s = line(Tool::Marker, 8, {{0, 10}, {20, 10}});
    s.anchor = anchor;

    Raster hidden(40 * 40, 0);
    paintStroke(hidden, 40, 40, s);
    EXPECT_EQ(hidden, Raster(40 * 40, 0));

    anchor->visible = true;
    Raster shown(40 * 40, 0);
    paintStroke(shown, 40, 40, s);
    // Width 8 gives radius 4. The centre of (12, 15) is 0.5 from the shifted line at y = 15, so
    // coverage is full and alpha is 245.
    EXPECT_EQ(alphaOf(shown[15 * 40 + 12]), 245u);  // (12, 15): offset applied
    EXPECT_EQ(alphaOf(shown[10 * 40 + 12]), 0u);    // the unshifted line is not drawn
    // Clip MaxX is 15, so every column from 15 to the right edge stays empty even though the line
    // runs to x = 30 after the offset.
    for (int y = 0; y < 40; ++y)
        for (int x = 15; x < 40; ++x) ASSERT_EQ(shown[y * 40 + x], 0u) << x << "," << y;
}

TEST(StrokeRasterizer, TextMaskIsClippedAtTheRasterEdges) {
    Stroke note;
    note.Tool = Tool::Text;
    note.Color = {0, 0, 255};
    note.Points = {{-2.7, -1.9}};  // truncated toward zero: corner (-2, -1)
    note.MaskWidth = 4;
    note.MaskHeight = 3;
    note.Mask.assign(12, 255);
    Raster px(5 * 5, 0);
    paintStroke(px, 5, 5, note);
    // A full mask byte blends text at alpha 255, not 245: blue becomes (255·255 + 127)/255 = 255.
    const std::uint32_t blue = 0xFF0000FFu;
    const Raster expected{blue, blue, 0, 0, 0,  // mask rows 1 and 2, columns 2 and 3
                          blue, blue, 0, 0, 0,  //
                          0,    0,    0, 0, 0,  //
                          0,    0,    0, 0, 0,  //
                          0,    0,    0, 0, 0};
    EXPECT_EQ(px, expected);

    Raster clipped(5 * 5, 0);
    note.Points = {{0, 0}};
    // With the corner at (0, 0), pixels (1, 1) and (2, 2) are painted while (0, 0) and (3, 2) stay
    // empty, so this call confines the mask to the region these arguments give.
    paintTextMaskClipped(clipped, 5, 5, 1, 1, 3, 9, note);
    EXPECT_EQ(clipped[0], 0u);
    EXPECT_EQ(clipped[1 * 5 + 1], blue);
    EXPECT_EQ(clipped[2 * 5 + 2], blue);
    EXPECT_EQ(clipped[2 * 5 + 3], 0u);
}

// Mask byte 128 is used directly as alpha: white gives (255·128 + 127)/255 = 128 in every channel.
TEST(StrokeRasterizer, PartialTextCoverageBlendsWithoutTheInkLimit) {
    Stroke note;
    note.Tool = Tool::Text;
    note.Color = {255, 255, 255};
    note.Points = {{1, 1}};
    note.MaskWidth = note.MaskHeight = 1;
    note.Mask = {128};
    Raster px(3 * 3, 0);
    paintStroke(px, 3, 3, note);
    EXPECT_EQ(px[4], 0x80808080u);
}

TEST(StrokeRasterizer, BadInputPaintsNothing) {
    Stroke badMask;
    badMask.Tool = Tool::Text;
    badMask.Points = {{1, 1}};
    badMask.MaskWidth = 3;
    badMask.MaskHeight = 3;
    // A 3 × 3 mask needs 9 bytes; 8 makes the size mismatch.
    badMask.Mask.assign(8, 255);
    Stroke zeroMask = badMask;
    zeroMask.MaskWidth = 0;
    zeroMask.Mask.clear();
    Stroke hugeMask = badMask;
    // 2^40 × 2^40 = 2^80 overflows a 64-bit product, so the size check must not wrap around to a
    // small value.
    hugeMask.MaskWidth = std::int64_t{1} << 40;
    hugeMask.MaskHeight = std::int64_t{1} << 40;

    struct Case {
        const char* name;
        Stroke stroke;
        int width, height;
        std::size_t length;
    };
    const Case cases[] = {
        {"no points", line(Tool::Chalk, 4, {}), 10, 10, 100},
        {"NaN coordinate", line(Tool::Chalk, 4, {{2, 2}, {kNaN, 5}}), 10, 10, 100},
        {"infinite coordinate", line(Tool::Brush, 4, {{2, 2}, {5, kInf}}), 10, 10, 100},
        {"infinite arrow end", line(Tool::Arrow, 4, {{2, 2}, {-kInf, 5}}), 10, 10, 100},
        {"NaN width", line(Tool::Pen, kNaN, {{2, 2}}), 10, 10, 100},
        {"infinite width", line(Tool::Pen, kInf, {{2, 2}}), 10, 10, 100},
        {"NaN text corner",
         [] {
             Stroke s = line(Tool::Text, 30, {{kNaN, 1}});
             s.MaskWidth = s.MaskHeight = 1;
             s.Mask = {255};
             return s;
         }(),
         10, 10, 100},
        {"mask shorter than its size", badMask, 10, 10, 100},
        {"mask size without bytes", zeroMask, 10, 10, 100},
        {"mask size overflowing", hugeMask, 10, 10, 100},
        {"raster too short", line(Tool::Chalk, 4, {{2, 2}}), 10, 10, 99},
        {"raster too long", line(Tool::Chalk, 4, {{2, 2}}), 10, 10, 101},
        {"zero width raster", line(Tool::Chalk, 4, {{0, 0}}), 0, 10, 0},
        {"negative height raster", line(Tool::Chalk, 4, {{0, 0}}), 10, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The raster is pre-filled with a marker value, so any write at all shows up as a
        // difference.
        Raster px(c.length, 0x01020304u);
        paintStroke(px, c.width, c.height, c.stroke);
        EXPECT_EQ(px, Raster(c.length, 0x01020304u));
    }
}

TEST(StrokeRasterizer, NonFiniteAnchorOffsetPaintsNothing) {
    Stroke s = line(Tool::Chalk, 4, {{2, 2}});
    // A NaN offset makes every shifted point non-finite, so nothing is painted even though the
    // anchor is visible.
    s.anchor = std::make_shared<inkAnchor>(inkAnchor{{kNaN, 0}, true, {0, 0, 10, 10}});
    Raster px(100, 0);
    paintStroke(px, 10, 10, s);
    EXPECT_EQ(px, Raster(100, 0));
}

TEST(InkBounds, CoversPointsWithWidthAndTextMasks) {
    const Stroke empty[1] = {line(Tool::Chalk, 4, {})};
    // With no points the bounds stay inverted at +∞ and −∞, so merging them with real bounds
    // changes nothing.
    const InkBounds none = inkBounds(empty);
    EXPECT_EQ(none.minX, kInf);
    EXPECT_EQ(none.minY, kInf);
    EXPECT_EQ(none.maxX, -kInf);
    EXPECT_EQ(none.maxY, -kInf);

    Stroke note = line(Tool::Text, 30, {{100, 200}});
    note.MaskWidth = 50;
    note.MaskHeight = 20;
    const Stroke strokes[] = {line(Tool::Chalk, 4, {{10, 20}, {30, 5}}), note};
    // The chalk sets the minimum with a pad of 4/2 + 3 = 5. The note's width-30 pad would be 18,
    // but its mask reaches from the corner by the mask size plus 3, which is further.
    const InkBounds b = inkBounds(strokes);
    EXPECT_EQ(b.minX, 10 - 5);  // pad = 4 / 2 + 3
    EXPECT_EQ(b.minY, 5 - 5);
    EXPECT_EQ(b.maxX, 100 + 50 + 3);  // the mask reaches further than the pad of 18
    EXPECT_EQ(b.maxY, 200 + 20 + 3);
}

}  // namespace
}  // namespace scribolta::ink
