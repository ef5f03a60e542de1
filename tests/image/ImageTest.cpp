/*
 * Checks the size rules and layout of Image. checkImageSize bounds each side and the pixel count.
 * Image::create gives tightly packed zeroed RGBA rows. fromRgba needs exactly four bytes per
 * pixel. checkRaster needs enough 32-bit pixels to reach the end of the last row.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestImages.h"
#include "image/Image.h"

namespace scribolta::image {
namespace {

using namespace fixtures;
using namespace ::testing;

TEST(ImageTest, SizeLimitsSitExactlyAtTheirBounds) {
    struct Case {
        std::int64_t width, height;
        const char* error;  // nullptr when accepted
    };
    // Each side may be at most 65535 and the area at most 10000·10000 = 100,000,000. 65535·1525 =
    // 99,940,875 passes, while 65535·1526 would exceed the area limit. The product of 2^40 by 2^40
    // is 2^80, which does not fit in int64, yet the size must still be refused. Zero or negative
    // sides give a different error from oversize.
    constexpr Case cases[] = {
        {1, 1, nullptr},
        {65535, 1525, nullptr},
        {10000, 10000, nullptr},
        {65536, 1, "immagine troppo grande"},
        {1, 65536, "immagine troppo grande"},
        {10000, 10001, "immagine troppo grande"},
        {std::int64_t{1} << 40, std::int64_t{1} << 40, "immagine troppo grande"},
        {0, 10, "dimensioni dell'immagine non valide"},
        {10, -1, "dimensioni dell'immagine non valide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::pair{c.width, c.height}));
        if (c.error)
            EXPECT_THAT(checkImageSize(c.width, c.height), ErrorIs(std::string(c.error)));
        else
            EXPECT_TRUE(checkImageSize(c.width, c.height).has_value());
    }
}

TEST(ImageTest, CreatesTransparentBlackRowsOfTheRightLength) {
    const Image image = Image::create(3, 2).value();
    // The stride is width·4 = 12 with no padding, so 2 rows take 24 bytes and row 1 starts at byte
    // 12.
    EXPECT_EQ(image.stride(), 12u);
    EXPECT_EQ(image.rgba().size(), 24u);
    EXPECT_THAT(image.rgba(), Each(0));
    EXPECT_EQ(image.row(1).data(), image.rgba().data() + 12);
}

TEST(ImageTest, FromRgbaNeedsExactlyOneQuadPerPixel) {
    // 2·2·4 = 16 bytes. Both one byte short (15) and extra bytes (20) are refused.
    EXPECT_TRUE(Image::fromRgba(2, 2, Bytes(16)).has_value());
    EXPECT_THAT(Image::fromRgba(2, 2, Bytes(15)), ErrorIs("dimensioni dell'immagine non valide"));
    EXPECT_THAT(Image::fromRgba(2, 2, Bytes(20)), ErrorIs("dimensioni dell'immagine non valide"));
}

TEST(ImageTest, RasterPixelsMustCoverEveryRow) {
    // The need is (height − 1)·stride + width pixels out of 23. {2,4,7} needs 3·7+2 = 23 and just
    // fits; {3,4,7} needs 24. {5,2,4} has a width beyond its stride. For {1,2,SIZE_MAX},
    // 1·SIZE_MAX + 1 wraps to 0 and must still be refused.
    const std::vector<std::uint32_t> pixels(23);
    struct Case {
        int width, height;
        std::size_t stride;
        bool valid;
    };
    // The last row needs only `width` pixels, not a full stride.
    constexpr Case cases[] = {
        {4, 5, 4, true},  {3, 4, 7, false}, {2, 4, 7, true},
        {4, 6, 4, false}, {5, 2, 4, false}, {1, 2, SIZE_MAX, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::tuple{c.width, c.height, c.stride}));
        const auto result = checkRaster({pixels, c.width, c.height, c.stride});
        EXPECT_EQ(result.has_value(), c.valid);
    }
}

}  // namespace
}  // namespace scribolta::image
