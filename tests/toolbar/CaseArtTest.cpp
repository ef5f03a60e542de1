/*
 * Checks the case-art builder, which samples part of the case sheet into a raster and turns paper,
 * stray marks and shadow into the key pixel. Hand-made sheets pin single outcomes pixel by pixel.
 * Random sheets and the carried sheet at several scales must match the step-by-step reference
 * builder exactly, and a crop test keys cut-outs that reach past the art.
 */
#include <gtest/gtest.h>

#include <random>

#include "ReferenceCaseRaster.h"
#include "toolbar/CaseArt.h"
#include "toolbar/CaseLayout.h"
#include "toolbar/CaseSheet.h"
#include "toolbar/Scale.h"

namespace scribolta::toolbar {
namespace {

constexpr std::uint32_t kPaperPixel = 0xFFF7F6F2;

// Packs an opaque colour as 0xAARRGGBB, the layout raster pixels use; e.g. 40,90,180 gives
// 0xFF285AB4.
std::uint32_t pixelOf(int r, int g, int b) {
    return 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b);
}

// A sheet whose open region maps one to one onto a 1518 x 313 raster:
// shapes are placed in raster pixels.
class FixtureSheet {
  public:
    // Open raster size that makes sampling one to one: on a 2048-wide sheet raster column j
    // samples floor(j + 0.5 + 260) = j + 260, and row i samples i + 367.
    static constexpr int kW = 1518, kH = 313;

    // Defaults to the 2048 × 713 frame the sampler scales from and paints it all in paper, which
    // passes the background test, so anything not painted later is background reachable from the
    // border.
    FixtureSheet(int width = 2048, int height = 713)
        : image_(image::Image::create(width, height).value()) {
        fill(-260, -367, width, height, 247, 246, 242);
    }
    // Takes raster coordinates with exclusive ends, shifts them by the open region's offset (260,
    // 367) into sheet pixels and clips to the image, so shapes may overhang the sheet.
    void fill(int x0, int y0, int x1, int y1, int r, int g, int b) {
        for (int y = std::max(0, y0 + 367); y < std::min(image_.height(), y1 + 367); ++y) {
            auto row = image_.row(y);
            for (int x = std::max(0, x0 + 260); x < std::min(image_.width(), x1 + 260); ++x) {
                row[4 * x] = static_cast<std::uint8_t>(r);
                row[4 * x + 1] = static_cast<std::uint8_t>(g);
                row[4 * x + 2] = static_cast<std::uint8_t>(b);
                row[4 * x + 3] = 255;
            }
        }
    }
    const image::Image& image() const { return image_; }

  private:
    image::Image image_;
};

// Row-major lookup; x and y must lie inside the raster.
std::uint32_t at(const rasterArt& art, int x, int y) {
    return art.Pixels[static_cast<std::size_t>(y) * art.Width + x];
}

TEST(CaseArt, KeysTheBackgroundSpecksAndShadow) {
    FixtureSheet sheet;
    sheet.fill(100, 50, 1400, 250, 40, 90, 180);      // the case
    sheet.fill(100, 240, 1350, 250, 220, 60, 40);     // its coloured bottom edge
    sheet.fill(200, 100, 260, 140, 252, 252, 250);    // a light detail inside
    sheet.fill(600, 0, 620, 120, 250, 249, 245);      // a light notch open to the border
    sheet.fill(300, 150, 301, 151, 1, 0, 1);          // the key colour in the picture
    sheet.fill(20, 20, 25, 25, 10, 10, 10);           // a speck
    sheet.fill(1450, 100, 1500, 120, 200, 30, 30);    // a caption beside the case
    sheet.fill(1400, 40, 1410, 50, 10, 10, 10);       // touching the case only diagonally
    sheet.fill(120, 250, 1400, 262, 130, 130, 135);   // the shadow under the case
    sheet.fill(1350, 150, 1400, 250, 120, 120, 120);  // grey all down its lower half

    auto art = buildCaseRaster(sheet.image(), false, FixtureSheet::kW, FixtureSheet::kH);
    ASSERT_EQ(art.Width, FixtureSheet::kW);
    ASSERT_EQ(art.Height, FixtureSheet::kH);
    struct Case {
        int x, y;
        std::uint32_t expected;
        const char* what;
    };
    // Traced through the reference steps: the light detail survives because the border flood
    // cannot cross the case, the notch is keyed because it touches row 0, and the speck, caption
    // and diagonal neighbour are keyed as separate 4-connected pieces smaller than the case. In
    // column 500 the coloured edge at row 249 (spread 180 > 80) keys the shadow below it. Column
    // 1375 holds only grey (spread 0) down to row 156, so its shadow stays.
    const Case cases[] = {
        {0, 0, kKeyPixel, "paper at the corner"},
        {700, 20, kKeyPixel, "paper above the case"},
        {150, 150, pixelOf(40, 90, 180), "the case"},
        {230, 120, pixelOf(252, 252, 250), "light detail inside the case"},
        {610, 100, kKeyPixel, "light notch reached from the border"},
        {300, 150, pixelOf(1, 0, 2), "key colour of the picture"},
        {22, 22, kKeyPixel, "speck"},
        {1470, 110, kKeyPixel, "caption"},
        {1405, 45, kKeyPixel, "diagonal neighbour"},
        {500, 245, pixelOf(220, 60, 40), "bottom edge"},
        {500, 255, kKeyPixel, "shadow below the coloured edge"},
        {1375, 255, pixelOf(130, 130, 135), "shadow in a column without colour"},
        {1375, 200, pixelOf(120, 120, 120), "grey part of the case"},
    };
    for (const auto& c : cases) EXPECT_EQ(at(art, c.x, c.y), c.expected) << c.what;
    // Beyond the sampled points, the whole raster must equal the literal algorithm's.
    EXPECT_EQ(art.Pixels,
              reference::buildCaseRaster(sheet.image(), false, FixtureSheet::kW, FixtureSheet::kH)
                  .Pixels);
}

// The border flood covers all-paper, leaving no piece to keep, so every pixel is the key; a zero
// width gives an empty raster.
TEST(CaseArt, NothingButPaperGivesOnlyTheKey) {
    FixtureSheet sheet;
    auto art = buildCaseRaster(sheet.image(), true, 40, 9);
    ASSERT_EQ(art.Pixels.size(), 360u);
    for (auto p : art.Pixels) EXPECT_EQ(p, kKeyPixel);
    EXPECT_TRUE(buildCaseRaster(sheet.image(), false, 0, 10).empty());
}

// Random pictures on small sheets at random sizes, both states, against the
// literal algorithm.
TEST(CaseArt, MatchesTheLiteralAlgorithmOnRandomSheets) {
    // A fixed seed makes the 120 rounds repeat exactly on every run.
    std::mt19937 rng(16);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::size_t keyed = 0, kept = 0;
    for (int round = 0; round < 120; ++round) {
        int sw = uniform(20, 400), sh = uniform(20, 200);
        auto sheet = image::Image::create(sw, sh).value();
        auto rgba = sheet.rgba();
        for (std::size_t k = 0; k < rgba.size(); k += 4)
            rgba[k] = 247, rgba[k + 1] = 246, rgba[k + 2] = 242, rgba[k + 3] = 255;
        for (int shapes = uniform(0, 40); shapes > 0; --shapes) {
            int x0 = uniform(0, sw - 1), y0 = uniform(0, sh - 1);
            int x1 = std::min(sw, x0 + uniform(1, sw / 2 + 1)),
                y1 = std::min(sh, y0 + uniform(1, sh / 2 + 1));
            // Paper-like, grey, saturated or exactly the key colour.
            std::uint8_t c[3];
            // Case 0 sits at the background test's limits, so some colours pass and some fail.
            // Greys have no spread and never stop the shadow trim. Case 2 has a spread of at least
            // 60, often past 80. Case 3 is the key colour, which both builders must shift.
            switch (uniform(0, 3)) {
                case 0:
                    c[0] = 250, c[1] = static_cast<std::uint8_t>(uniform(200, 255)),
                    c[2] = static_cast<std::uint8_t>(uniform(172, 255));
                    break;
                case 1:
                    c[0] = c[1] = c[2] = static_cast<std::uint8_t>(uniform(60, 200));
                    break;
                case 2:
                    c[0] = static_cast<std::uint8_t>(uniform(150, 255)),
                    c[1] = static_cast<std::uint8_t>(uniform(0, 90)),
                    c[2] = static_cast<std::uint8_t>(uniform(0, 255));
                    break;
                default:
                    c[0] = 1, c[1] = 0, c[2] = 1;
                    break;
            }
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int ch = 0; ch < 3; ++ch) sheet.row(y)[4 * x + ch] = c[ch];
        }
        bool folded = uniform(0, 1) == 1;
        // Sampling scales positions by the sheet's size, so tiny sheets and output sizes are valid
        // input.
        int w = uniform(1, 180), h = uniform(1, 70);
        auto fast = buildCaseRaster(sheet, folded, w, h);
        auto slow = reference::buildCaseRaster(sheet, folded, w, h);
        ASSERT_EQ(fast.Pixels, slow.Pixels) << "round " << round;
        // The totals show the random pictures reached both keying and keeping.
        for (auto p : fast.Pixels) (p == kKeyPixel ? keyed : kept)++;
    }
    // The rounds reached both outcomes.
    EXPECT_GT(keyed, 10000u);
    EXPECT_GT(kept, 10000u);
}

// Crop at x 1, y -1, size 2 × 3 of a 2 × 2 art: row -1 lies above it and column 2 past it, so only
// (1,0) and (1,1) come through.
TEST(CaseArt, CutOutsPastTheArtAreKeyed) {
    rasterArt art{
        {pixelOf(1, 2, 3), pixelOf(4, 5, 6), pixelOf(7, 8, 9), pixelOf(10, 11, 12)}, 2, 2};
    auto piece = cropCaseRaster(art, 1, -1, 2, 3);
    ASSERT_EQ(piece.Width, 2);
    ASSERT_EQ(piece.Height, 3);
    EXPECT_EQ(piece.Pixels,
              (std::vector<std::uint32_t>{kKeyPixel, kKeyPixel, pixelOf(4, 5, 6), kKeyPixel,
                                          pixelOf(10, 11, 12), kKeyPixel}));
}

// ---- the case sheet we carry ----

class CaseSheetArt : public ::testing::Test {
  protected:
    // Decodes the carried sheet once for the suite and keeps it on the heap until
    // TearDownTestSuite; a failed decode stops setup with the decoder's error text.
    static void SetUpTestSuite() {
        auto decoded = decodeCaseSheet();
        ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
        sheet_ = new image::Image(std::move(*decoded));
    }
    static void TearDownTestSuite() { delete sheet_; }
    static const image::Image& sheet() { return *sheet_; }

  private:
    static inline image::Image* sheet_ = nullptr;
};

TEST_F(CaseSheetArt, IsTheSizeTheArtExpects) {
    EXPECT_EQ(sheet().width(), 2125);
    EXPECT_EQ(sheet().height(), 740);
}

TEST_F(CaseSheetArt, MatchesTheLiteralAlgorithmAtEveryScale) {
    for (double s : {1.0, 0.96, 1.5, 0.45}) {
        for (bool folded : {false, true}) {
            auto size = caseWindowSize(s, folded);
            auto fast = buildCaseRaster(sheet(), folded, size.x, size.y);
            auto slow = reference::buildCaseRaster(sheet(), folded, size.x, size.y);
            EXPECT_EQ(fast.Pixels, slow.Pixels) << s << (folded ? " folded" : " open");
        }
    }
}

// Every control lies on the case, the paper around it goes, and the case
// is one piece wide and tall enough to hold its controls.
TEST_F(CaseSheetArt, ControlsLieOnTheCase) {
    for (double s : {1.0, 1.5}) {
        auto size = caseWindowSize(s, false);
        auto art = buildCaseRaster(sheet(), false, size.x, size.y);
        for (const auto& box : caseBoxes()) {
            // Probes each control's horizontal centre, three quarters down, scaled and rounded
            // like the window; a box at x 100, w 40 gives x 120 at scale 1 and 180 at 1.5.
            int x = roundAway((box.x + box.w / 2.0) * s), y = roundAway((box.y + box.h * 0.75) * s);
            EXPECT_NE(at(art, x, y), kKeyPixel) << idOf(box.id) << " at scale " << s;
        }
        for (auto [x, y] :
             {std::pair{0, 0}, {size.x - 1, 0}, {0, size.y - 1}, {size.x - 1, size.y - 1}})
            EXPECT_EQ(at(art, x, y), kKeyPixel) << x << "," << y;
    }
    // 620 × 139 is the folded window size at scale 1.
    auto folded = buildCaseRaster(sheet(), true, 620, 139);
    EXPECT_NE(at(folded, 310, 70), kKeyPixel);
    EXPECT_NE(at(folded, 310, 14), kKeyPixel);  // the zip along the top
    EXPECT_EQ(at(folded, 0, 0), kKeyPixel);
}

}  // namespace
}  // namespace scribolta::toolbar
