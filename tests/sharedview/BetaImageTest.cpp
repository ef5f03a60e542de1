/*
 * Tests the path a beta frame takes. checkBetaArea refuses impossible areas, and captureBetaImage
 * grabs the area once and passes the pixels to scaleBetaImage. The scaler fits them within 1440 by
 * 900 by nearest-pixel sampling into RGBA rows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "platform/fake/FakeCapture.h"
#include "sharedview/BetaImage.h"
#include "support/Matchers.h"

namespace scribolta::sharedview {
namespace {

using scribolta::testing::ErrorIs;

TEST(BetaImageTest, MonitorsAreSentScaledToFit1440By900) {
    struct Case {
        int w, h, sentW, sentH;
    };
    // The scale is the smaller of 1440/w and 900/h, never above 1. So 1920x1080 takes 0.75 and
    // gives 1440x810, while 1280x1024 is limited by height: 900/1024 of 1280 = 1125. 1024x768 and
    // 1366x768 already fit and stay as they are, and 20000x1 keeps its single row.
    for (const Case c :
         {Case{1920, 1080, 1440, 810}, Case{2560, 1440, 1440, 810}, Case{3840, 2160, 1440, 810},
          Case{1280, 1024, 1125, 900}, Case{1024, 768, 1024, 768}, Case{1366, 768, 1366, 768},
          Case{7680, 4320, 1440, 810}, Case{20000, 1, 1440, 1}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        platform::fake::FakeScreenGrabber grabber;
        auto shot = captureBetaImage(grabber, {100, 50, 100 + c.w, 50 + c.h});
        ASSERT_TRUE(shot.has_value());
        EXPECT_EQ(shot->width(), c.sentW);
        EXPECT_EQ(shot->height(), c.sentH);
        EXPECT_EQ(grabber.grabs.size(), 1u);
    }
}

TEST(BetaImageTest, AreasWithoutPixelsOrBeyond36MillionAreRefusedBeforeCapture) {
    // The refused areas are zero width, negative height, right edge left of left, and more than
    // 36,000,000 pixels (6000 · 6001 = 36,006,000). Exactly 36,000,000 passes.
    const platform::Rect refused[] = {
        {0, 0, 0, 10}, {0, 0, 10, -1}, {5, 5, 4, 9}, {0, 0, 36'000'001, 1}, {0, 0, 6000, 6001}};
    for (const auto& r : refused) {
        platform::fake::FakeScreenGrabber grabber;
        EXPECT_THAT(captureBetaImage(grabber, r), ErrorIs(std::string(unsupportedScreenText)));
        EXPECT_TRUE(grabber.grabs.empty());
    }
    EXPECT_TRUE(checkBetaArea({0, 0, 36'000'000, 1}).has_value());
    // A grab failure comes back with the grabber's own text, unchanged.
    platform::fake::FakeScreenGrabber failing;
    failing.failWith = "cattura dello schermo non riuscita";
    EXPECT_THAT(captureBetaImage(failing, {0, 0, 10, 10}),
                ErrorIs("cattura dello schermo non riuscita"));
}

// The literal rule: output (j, i) reads source row ⌊H·i/h⌋, column ⌊W·j/w⌋,
// red from bits 16-23, green 8-15, blue 0-7, alpha 255.
TEST(BetaImageTest, ScalingReadsTheNearestSourcePixel) {
    std::mt19937 random(19);
    // The three shapes cover a short, wide shot, a shot limited by width (3000 → 1440 at scale
    // 0.48), and one small enough to pass unscaled.
    for (const auto& [W, H] : {std::pair{1500, 7}, std::pair{3000, 1801}, std::pair{17, 13}}) {
        platform::ScreenPixels shot{.pixels = {}, .width = W, .height = H};
        shot.pixels.resize(static_cast<std::size_t>(W) * H);
        for (auto& p : shot.pixels) p = random();
        auto out = scaleBetaImage(shot);
        ASSERT_TRUE(out.has_value());
        const int w = out->width(), h = out->height();
        ASSERT_TRUE(w < W || W <= 1440);  // the input reached the scaling
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                // The expected index is computed in 64 bits with floors, exactly as the rule
                // above, so any other rounding in the scaler shows up as a mismatch.
                const std::uint32_t p =
                    shot.pixels[static_cast<std::size_t>(static_cast<std::int64_t>(H) * i / h * W +
                                                         static_cast<std::int64_t>(W) * j / w)];
                const auto px = out->row(i).subspan(static_cast<std::size_t>(j) * 4, 4);
                // Source pixels are random 32-bit values, so their top byte is set too and must be
                // ignored. Alpha is always 255.
                ASSERT_EQ(px[0], (p >> 16) & 0xFF);
                ASSERT_EQ(px[1], (p >> 8) & 0xFF);
                ASSERT_EQ(px[2], p & 0xFF);
                ASSERT_EQ(px[3], 0xFF);
            }
    }
}

}  // namespace
}  // namespace scribolta::sharedview
