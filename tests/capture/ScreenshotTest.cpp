// The capture routines: raster to image, the default file name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capture/Screenshot.h"
#include "image/Png.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::capture {
namespace {

using scribolta::testing::ErrorIs;

TEST(Screenshot, TakesRedGreenBlueAndMakesItOpaque) {
    const std::vector<std::uint32_t> raster{0x00112233, 0x80FF0001, 0xFFABCDEF, 0x7F000000};
    auto image = screenshotImage(raster, 2, 2);
    ASSERT_TRUE(image);
    EXPECT_THAT(std::vector<std::uint8_t>(image->rgba().begin(), image->rgba().end()),
                ::testing::ElementsAre(0x11, 0x22, 0x33, 255, 0xFF, 0x00, 0x01, 255, 0xAB, 0xCD,
                                       0xEF, 255, 0, 0, 0, 255));
    Bytes png{'x'};
    ASSERT_TRUE(encodeScreenshotPNG(png, raster, 2, 2));
    EXPECT_EQ(png[0], 'x');  // appended to the sink
    auto back = image::decodePng(std::span(png).subspan(1));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *image);
}

TEST(Screenshot, RefusesSizesThatDoNotMatch) {
    struct Case {
        int width, height;
        std::size_t pixels;
    };
    const Case cases[] = {{0, 1, 0}, {1, 0, 0}, {-2, -3, 6},
                          {2, 2, 3}, {2, 2, 5}, {100'000, 1'001, 4}};
    for (const Case& c : cases) {
        std::vector<std::uint32_t> raster(c.pixels);
        EXPECT_THAT(screenshotImage(raster, c.width, c.height),
                    ErrorIs("dimensioni della cattura non valide"))
            << c.width << " × " << c.height;
    }
}

TEST(Screenshot, NamesTheFileAfterTheLocalTime) {
    scribolta::testing::ScopedEnv tz("TZ", "UTC");
    ::tzset();
    EXPECT_EQ(defaultPNGName(1741943107), "Scribolta_2025-03-14_09-05-07.png");
    EXPECT_EQ(defaultPNGName(1767225599), "Scribolta_2025-12-31_23-59-59.png");
}

}  // namespace
}  // namespace scribolta::capture
