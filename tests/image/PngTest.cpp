/*
 * Tests the PNG codec end to end. Seeded noise is encoded and read back three ways: by libpng's
 * independent simplified reader, by decodePng and by readPngSize. The IHDR bytes the encoder
 * writes are checked directly. Fixtures of every colour type, depth, transparency and interlacing,
 * written by libpng, must decode to the RGBA the cases list. Truncated or corrupted copies of a
 * good file must all give the same error text. Headers claiming huge sizes must be measured but
 * refused.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include "TestImages.h"
#include "image/ImageHeader.h"
#include "image/Png.h"

namespace scribolta::image {
namespace {

using namespace fixtures;
using namespace ::testing;

// Decodes with libpng's simplified reader, independently of our decoder, so
// that a mistake shared by our encoder and decoder cannot hide.
Bytes decodeWithLibpng(const Bytes& png, int* width, int* height) {
    // The simplified API needs a zeroed png_image with only the version set before begin_read.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    // Set after begin_read so that libpng converts every source format to 8-bit RGBA, the same
    // layout as pixelsOf.
    image.format = PNG_FORMAT_RGBA;
    // The buffer size comes from the header and the requested format, e.g. 3 × 7 RGBA gives 84
    // bytes.
    Bytes pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows. On either failure the result is empty and the
    // outputs stay 0, so every comparison in the caller fails.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return pixels;
}

TEST(PngTest, EncodesPixelsThatAnotherReaderGetsBackExactly) {
    // 257 pixels wide gives rows of 4 × 257 = 1028 bytes.
    for (auto [width, height] : {std::pair{1, 1}, {3, 7}, {257, 31}}) {
        SCOPED_TRACE(::testing::PrintToString(std::pair{width, height}));
        // Alpha is random too, since `opaque` defaults to false, so the alpha channel survives the
        // round trip only if it is written exactly.
        const Image original = noiseImage(width, height, 7);
        const Bytes png = encodePng(original).value();

        int readWidth = 0, readHeight = 0;
        const Bytes pixels = decodeWithLibpng(png, &readWidth, &readHeight);
        EXPECT_EQ(readWidth, width);
        EXPECT_EQ(readHeight, height);
        EXPECT_EQ(pixels, pixelsOf(original));

        EXPECT_EQ(decodePng(png).value(), original);
        EXPECT_EQ(readPngSize(png).value(), (ImageSize{width, height}));
    }
}

// IHDR data starts at 16: 8 signature bytes, then 4 for the length and 4 for the type. Width takes
// bytes 16–19 and height 20–23, so depth is at 24, colour type at 25, compression at 26, filter at
// 27 and interlace at 28.
TEST(PngTest, WritesEightBitRgbaWithoutInterlacing) {
    const Bytes png = encodePng(noiseImage(4, 4, 1)).value();
    // IHDR data follows the signature, the chunk length and the type.
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 6);  // colour type RGBA
    EXPECT_EQ(png[28], 0);  // interlace method
}

TEST(PngTest, RefusesToEncodeAnEmptyImage) {
    EXPECT_THAT(encodePng(Image{}), ErrorIs("immagine vuota"));
}

// One fixture file and the RGBA bytes decodePng must give for it.
struct DecodeCase {
    const char* name;
    PngFixture fixture;
    Bytes expected;  // RGBA
};

std::vector<DecodeCase> decodeCases() {
    // This image serves as both the file rows and the expected pixels, because 8-bit RGBA rows are
    // stored exactly as pixelsOf lays them out.
    const Image interlaced = noiseImage(9, 6, 3);
    // Worked cases: 1-bit 0b1010'0000 gives white, black, white, and the low bits are row padding.
    // The 16-bit cases keep only each sample's high byte (0xab, 0x01, 0xff, 0x7f). For the 2-bit
    // palette, indices 0, 1 and 2 take alpha 0x00 and 0x80 from tRNS, and index 2, past the tRNS
    // entries, is opaque.
    return {
        {"grey 8-bit",
         {.width = 2, .colorType = PNG_COLOR_TYPE_GRAY, .rows = {0x00, 0xff}},
         {0, 0, 0, 255, 255, 255, 255, 255}},
        {"grey 1-bit, packed",
         {.width = 3, .colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1, .rows = {0b1010'0000}},
         {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        // 0x12F0 would round to 0x13; the high byte is kept.
        {"grey 16-bit keeps the high byte",
         {.colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 16, .rows = {0x12, 0xf0}},
         {0x12, 0x12, 0x12, 255}},
        {"grey with alpha",
         {.colorType = PNG_COLOR_TYPE_GRAY_ALPHA, .rows = {0x40, 0x80}},
         {0x40, 0x40, 0x40, 0x80}},
        {"RGB 8-bit", {.colorType = PNG_COLOR_TYPE_RGB, .rows = {1, 2, 3}}, {1, 2, 3, 255}},
        {"RGBA 16-bit",
         {.colorType = PNG_COLOR_TYPE_RGBA,
          .bitDepth = 16,
          .rows = {0xab, 0x80, 0x01, 0x02, 0xff, 0xff, 0x7f, 0xf0}},
         {0xab, 0x01, 0xff, 0x7f}},
        {"palette 2-bit with tRNS",
         {.width = 3,
          .colorType = PNG_COLOR_TYPE_PALETTE,
          .bitDepth = 2,
          .rows = {0b00'01'10'00},
          .palette = {255, 0, 0, 0, 255, 0, 0, 0, 255},
          .paletteAlpha = {0x00, 0x80}},
         {255, 0, 0, 0, 0, 255, 0, 0x80, 0, 0, 255, 255}},
        {"RGB with a transparent colour",
         {.width = 2,
          .colorType = PNG_COLOR_TYPE_RGB,
          .rows = {1, 2, 3, 4, 5, 6},
          .transparentColor = std::vector<std::uint16_t>{4, 5, 6}},
         {1, 2, 3, 255, 4, 5, 6, 0}},
        {"grey with a transparent level",
         {.width = 2,
          .colorType = PNG_COLOR_TYPE_GRAY,
          .rows = {7, 9},
          .transparentColor = std::vector<std::uint16_t>{9}},
         {7, 7, 7, 255, 9, 9, 9, 0}},
        {"gamma chunk leaves the samples alone",
         {.colorType = PNG_COLOR_TYPE_RGB, .rows = {10, 100, 200}, .gamma = 1.0},
         {10, 100, 200, 255}},
        {"interlaced RGBA",
         {.width = 9,
          .height = 6,
          .colorType = PNG_COLOR_TYPE_RGBA,
          .interlaced = true,
          .rows = pixelsOf(interlaced)},
         pixelsOf(interlaced)},
    };
}

TEST(PngTest, DecodesEveryColourTypeToRgba) {
    for (const auto& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        const Bytes png = writePng(c.fixture);
        const auto image = decodePng(png);
        // ASSERT stops the case before dereferencing an empty result and prints the decoder's
        // error text.
        ASSERT_TRUE(image.has_value()) << image.error().text();
        EXPECT_EQ(image->width(), c.fixture.width);
        EXPECT_EQ(image->height(), c.fixture.height);
        EXPECT_EQ(pixelsOf(*image), c.expected);
        // The header-only size must agree with the full decode for every colour type.
        EXPECT_EQ(readPngSize(png).value(), (ImageSize{image->width(), image->height()}));
    }
}

struct DamageCase {
    const char* name;
    // Takes its own copy of the good file and returns the damaged bytes.
    Bytes (*damage)(Bytes png);
};

// The IHDR chunk spans bytes 8–32 (4 length + 4 type + 13 data + 4 CRC), so a cut at 20 lands
// inside it and one at 33 keeps exactly signature and IHDR.
constexpr DamageCase kDamageCases[] = {
    {"empty", [](Bytes) { return Bytes{}; }},
    {"signature only", [](Bytes png) { return Bytes(png.begin(), png.begin() + 8); }},
    {"cut inside IHDR", [](Bytes png) { return Bytes(png.begin(), png.begin() + 20); }},
    {"header without image data", [](Bytes png) { return Bytes(png.begin(), png.begin() + 33); }},
    {"cut inside the image data",
     [](Bytes png) {
         // Keeps the first IDAT chunk only up to 100 bytes past its length field.
         png.resize(findPngChunk(png, "IDAT") + 100);
         return png;
     }},
    {"end chunk missing",
     [](Bytes png) {
         // Drops 12 bytes, the size of an IEND chunk with no data (length, type, CRC).
         png.resize(png.size() - 12);
         return png;
     }},
    {"wrong signature",
     [](Bytes png) {
         // Byte 1 is the 'P' of the signature.
         png[1] = 'p';
         return png;
     }},
    {"IHDR CRC wrong",
     [](Bytes png) {
         // Byte 29 = 8 + 8 + 13 is the first byte of the IHDR CRC.
         png[29] ^= 1;
         return png;
     }},
    {"image data CRC wrong",
     [](Bytes png) {
         // Offset 20 lies in the chunk data, which starts at +8, so the stored CRC no longer
         // matches.
         png[findPngChunk(png, "IDAT") + 20] ^= 1;
         return png;
     }},
    {"image data not zlib, CRC right",
     [](Bytes png) {
         const std::size_t idat = findPngChunk(png, "IDAT");
         // The first two data bytes are the zlib header. After they are overwritten, the CRC is
         // redone so that only the inflate step can reject the file.
         png[idat + 8] = 0xff;
         png[idat + 9] = 0xff;
         fixPngChunkCrc(png, idat);
         return png;
     }},
    {"IHDR with a bad bit depth, CRC right",
     [](Bytes png) {
         // Bit depth 3 is not one of the depths PNG allows.
         png[24] = 3;
         fixPngChunkCrc(png, 8);
         return png;
     }},
    {"image data before the palette it needs",
     [](Bytes png) {
         // Colour type 3 with depth 8 is a legal combination, so the rejection must come from the
         // missing palette.
         png[25] = 3;  // palette colour type, but no PLTE chunk
         fixPngChunkCrc(png, 8);
         return png;
     }},
};

TEST(PngTest, RefusesTruncatedAndCorruptFiles) {
    const Bytes good = encodePng(noiseImage(64, 64, 5)).value();
    // Proves the undamaged file decodes, so each refusal below comes from its damage alone.
    ASSERT_TRUE(decodePng(good).has_value());
    for (const auto& c : kDamageCases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(decodePng(c.damage(good)), ErrorIs("immagine PNG non valida"));
    }
}

// A minimal file: 8-bit RGBA IHDR with the given size, an empty IDAT and IEND, each with a correct
// CRC.
Bytes pngHeaderClaiming(std::uint32_t width, std::uint32_t height) {
    Bytes ihdr = {0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        // Big-endian, e.g. width 65536 becomes 00 01 00 00.
        ihdr[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        ihdr[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    return concat({bytes("\x89PNG\r\n\x1a\n"), pngChunk("IHDR", ihdr), pngChunk("IDAT", {}),
                   pngChunk("IEND", {})});
}

TEST(PngTest, RefusesHugeImagesFromTheirHeader) {
    // 20000 × 20000 is 400 million pixels, 1.6 × 10⁹ bytes of RGBA.
    for (auto [width, height] : {std::pair{65536u, 1u}, {1u, 70000u}, {20000u, 20000u}}) {
        SCOPED_TRACE(::testing::PrintToString(std::pair{width, height}));
        const Bytes png = pngHeaderClaiming(width, height);
        EXPECT_EQ(readPngSize(png).value(),
                  (ImageSize{static_cast<int>(width), static_cast<int>(height)}));
        // The IDAT is empty, so getting this error rather than the invalid-file one shows the size
        // is refused from the header before any data is read.
        EXPECT_THAT(decodePng(png), ErrorIs("immagine troppo grande"));
    }
}

}  // namespace
}  // namespace scribolta::image
