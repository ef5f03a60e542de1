/*
 * Tests the JPEG encoder and decoder. Round trips are compared within a colour tolerance. The BGRA
 * raster path must give the same bytes as RGBA input. The quantiser must follow the quality.
 * Banded encodes are compared against a one-shot turbojpeg encode. Joining bands must refuse bad
 * input. Damaged or oversize files must be refused with their error texts. worstDifference, toArgb
 * and wholeJpeg are helpers, and kDamageCases lists each damage as a function on a copy of a good
 * file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <thread>

#include "TestImages.h"
#include "image/ImageHeader.h"
#include "image/Jpeg.h"
#include "image/JpegBands.h"

namespace scribolta::image {
namespace {

using namespace fixtures;
using namespace ::testing;

// The largest difference of any colour sample; alpha must be 255.
int worstDifference(const Image& decoded, const Image& original) {
    int worst = 0;
    for (std::size_t i = 0; i < decoded.rgba().size(); ++i) {
        if (i % 4 == 3) {
            // 256 is above any possible colour difference (at most 255), so a wrong alpha fails
            // every tolerance used here.
            if (decoded.rgba()[i] != 255) return 256;
            continue;
        }
        // The bytes promote to int before subtracting, so a negative difference gets its absolute
        // value rather than wrapping.
        worst = std::max(worst, std::abs(decoded.rgba()[i] - original.rgba()[i]));
    }
    return worst;
}

// Each pixel is packed as A<<24 | R<<16 | G<<8 | B. The `padding` value fills the words past each
// row's width.
std::vector<std::uint32_t> toArgb(const Image& image, std::size_t stride, std::uint32_t padding) {
    std::vector<std::uint32_t> out(stride * image.height(), padding);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const auto p = image.row(y).subspan(x * 4, 4);
            out[y * stride + x] = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 |
                                  std::uint32_t{p[1]} << 8 | p[2];
        }
    return out;
}

TEST(JpegTest, RoundTripsCloselyAtHighQuality) {
    // 1×1 is the smallest case; 67×45 and 300×17 have sides that are not multiples of 8 or 16.
    for (auto [width, height] : {std::pair{1, 1}, {67, 45}, {300, 17}}) {
        SCOPED_TRACE(::testing::PrintToString(std::pair{width, height}));
        const Image original = rampImage(width, height);
        const Bytes jpeg = encodeJpeg(original, 95).value();
        const Image decoded = decodeJpeg(jpeg).value();
        ASSERT_EQ(decoded.width(), width);
        ASSERT_EQ(decoded.height(), height);
        EXPECT_LE(worstDifference(decoded, original), 12);
        EXPECT_EQ(readJpegSize(jpeg).value(), (ImageSize{width, height}));
    }
}

TEST(JpegTest, KeepsEachColourInItsChannel) {
    struct Case {
        std::uint8_t r, g, b;
    };
    for (const Case c : {Case{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 120, 40}}) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.r, c.g, c.b}));
        Image flat = Image::create(16, 16).value();
        for (std::size_t i = 0; i < flat.rgba().size(); i += 4) {
            flat.rgba()[i] = c.r;
            flat.rgba()[i + 1] = c.g;
            flat.rgba()[i + 2] = c.b;
            flat.rgba()[i + 3] = 255;
        }
        // A flat field must keep each channel within 6. Red and blue swapped would differ by up to
        // 255.
        EXPECT_LE(worstDifference(decodeJpeg(encodeJpeg(flat, 90).value()).value(), flat), 6);
    }
}

TEST(JpegTest, BgraRasterEncodesLikeTheSameRgbaImage) {
    const Image image = noiseImage(37, 21, 11);
    const Bytes expected = encodeJpeg(image, 72).value();
    // An extra of 0 gives a stride equal to the width. An extra of 5 leaves five padding words
    // after every row.
    for (std::size_t extra : {0u, 5u}) {
        SCOPED_TRACE(extra);
        // The padding beyond each row must not leak into the picture.
        const auto pixels = toArgb(image, image.width() + extra, 0xff00ff00);
        const BgraRaster raster{pixels, image.width(), image.height(), image.width() + extra};
        EXPECT_EQ(encodeJpegBgra(raster, 72).value(), expected);
    }
}

TEST(JpegTest, IgnoresAlpha) {
    const Image opaque = noiseImage(20, 20, 4, /*opaque=*/true);
    Image translucent = opaque;
    // Only the alpha bytes change, to 7, yet the encoded bytes must be identical.
    for (std::size_t i = 3; i < translucent.rgba().size(); i += 4) translucent.rgba()[i] = 7;
    EXPECT_EQ(encodeJpeg(translucent, 72).value(), encodeJpeg(opaque, 72).value());
}

// The first luminance quantiser is the DC step of the standard table (16)
// scaled by the quality as libjpeg does; a baseline frame is SOF0.
TEST(JpegTest, WritesBaselineAtTheGivenQuality) {
    struct Case {
        int quality;
        int dcStep;
    };
    // With the libjpeg scaling, a quality q below 50 scales by 5000/q, otherwise by 200 − 2q, and
    // the step is (16·scale + 50)/100, at least 1. For example, q = 72 gives scale 56 and a step
    // of 946/100 = 9. q = 100 gives 0, raised to 1.
    for (const Case c : {Case{50, 16}, {72, 9}, {100, 1}, {10, 80}}) {
        SCOPED_TRACE(c.quality);
        const Bytes jpeg = encodeJpeg(rampImage(32, 32), c.quality).value();
        // findJpegMarker throws std::runtime_error when the marker is absent, so this checks for
        // SOF0 and for no progressive SOF2.
        EXPECT_NO_THROW(findJpegMarker(jpeg, 0xc0));
        EXPECT_THROW(findJpegMarker(jpeg, 0xc2), std::runtime_error);
        const std::size_t dqt = findJpegMarker(jpeg, 0xdb);
        // dqt+2 and +3 hold the segment length. +4 is the precision-and-table byte. +5 is the
        // table's first entry, the DC step.
        EXPECT_EQ(jpeg[dqt + 4], 0x00);  // 8-bit table number 0
        EXPECT_EQ(jpeg[dqt + 5], c.dcStep);
    }
}

// Reference encode in one turbojpeg call: 4:2:0 subsampling, pitch 0 for tightly packed rows, no
// flags. Both the buffer and the handle are released before returning.
Bytes wholeJpeg(const Image& image, int quality) {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(handle, image.rgba().data(), image.width(), 0, image.height(), TJPF_RGBA,
                          &jpeg, &size, TJSAMP_420, quality, 0),
              0);
    Bytes out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

TEST(JpegTest, LargeImagesEncodedInBandsDecodeExactlyAsOneWholeEncode) {
    // Partial last MCU rows, one band of a few MCU rows, and a frame of the
    // shared view.
    for (auto [width, height] : {std::pair{1440, 900}, {1000, 537}, {600, 2001}, {4000, 70}}) {
        SCOPED_TRACE(testing::PrintToString(std::pair{width, height}));
        const Image original = noiseImage(width, height, 3, true);
        const Bytes ours = encodeJpeg(original, 72).value();
        // The decoded pixels are compared rather than the bytes, since banded output may differ in
        // its markers.
        EXPECT_EQ(decodeJpeg(ours).value(), decodeJpeg(wholeJpeg(original, 72)).value());
        if (std::thread::hardware_concurrency() > 1) {
            // With more than one hardware thread the encode is expected to carry a DRI (0xdd)
            // segment.
            EXPECT_NO_THROW(findJpegMarker(ours, 0xdd));
        }
    }
}

TEST(JpegTest, BandsWithOtherTablesOrNoJpegAreNotJoined) {
    const Image top = rampImage(64, 32);
    const Bytes a = wholeJpeg(top, 72);
    const struct {
        const char* name;
        std::vector<Bytes> bands;
    } cases[] = {
        {"other quality", {a, wholeJpeg(top, 73)}},
        {"not a JPEG", {a, bytes("no jpeg here")}},
        {"cut short", {a, Bytes(a.begin(), a.begin() + 100)}},
        {"none", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case breaks the join in its own way: a different quality changes the tables; the
        // second band has no JPEG or is cut at 100 bytes; the list is empty. Two identical bands
        // must join.
        EXPECT_THAT(joinJpegBands(c.bands, 64, 8), ErrorIs("bande JPEG non valide"));
    }
    EXPECT_TRUE(joinJpegBands(std::vector<Bytes>{a, a}, 64, 8).has_value());
}

TEST(JpegTest, RefusesBadQualityAndEmptyInput) {
    const Image image = rampImage(8, 8);
    // 0, 101 and −1 are all refused, and 72 is accepted elsewhere.
    for (int quality : {0, 101, -1})
        EXPECT_THAT(encodeJpeg(image, quality), ErrorIs("qualità JPEG non valida"));
    EXPECT_THAT(encodeJpeg(Image{}, 72), ErrorIs("immagine vuota"));
    EXPECT_THAT(encodeJpegBgra(BgraRaster{}, 72), ErrorIs("immagine vuota"));

    const std::vector<std::uint32_t> pixels(10);
    // A 4×3 raster with stride 4 needs 12 pixels, but only 10 are given.
    EXPECT_THAT(encodeJpegBgra(BgraRaster{pixels, 4, 3, 4}, 72),
                ErrorIs("dimensioni dell'immagine non valide"));
}

TEST(JpegTest, DecodesJpegsOurEncoderDoesNotWrite) {
    const Image ramp = rampImage(40, 24);
    std::vector<std::uint8_t> grey;
    // The grey source takes the ramp's red byte. The expected image copies that byte into green
    // and blue.
    for (std::size_t i = 0; i < ramp.rgba().size(); i += 4) grey.push_back(ramp.rgba()[i]);
    Image greyAsRgba = ramp;
    for (std::size_t i = 0; i < greyAsRgba.rgba().size(); i += 4)
        greyAsRgba.rgba()[i + 1] = greyAsRgba.rgba()[i + 2] = greyAsRgba.rgba()[i];

    struct Case {
        const char* name;
        Bytes jpeg;
        const Image& expected;
    };
    const Case cases[] = {
        {"greyscale", writeJpeg(grey.data(), 40, 24, TJPF_GRAY, TJSAMP_GRAY, 95, 0), greyAsRgba},
        {"progressive",
         writeJpeg(ramp.rgba().data(), 40, 24, TJPF_RGBA, TJSAMP_420, 95, TJFLAG_PROGRESSIVE),
         ramp},
        {"4:4:4", writeJpeg(ramp.rgba().data(), 40, 24, TJPF_RGBA, TJSAMP_444, 95, 0), ramp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeJpeg(c.jpeg);
        // On failure, the decoder's error text is printed with the assertion.
        ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
        EXPECT_EQ(readJpegSize(c.jpeg).value(), (ImageSize{decoded->width(), decoded->height()}));
        EXPECT_LE(worstDifference(*decoded, c.expected), 12);
    }
}

struct DamageCase {
    const char* name;
    Bytes (*damage)(Bytes jpeg);
};

constexpr DamageCase kDamageCases[] = {
    {"empty", [](Bytes) { return Bytes{}; }},
    {"start marker only", [](Bytes jpeg) { return Bytes(jpeg.begin(), jpeg.begin() + 2); }},
    {"cut before the image data",
     [](Bytes jpeg) {
         // Cutting at the SOS marker keeps every header but none of the scan.
         jpeg.resize(findJpegMarker(jpeg, 0xda));
         return jpeg;
     }},
    {"cut inside the image data",
     [](Bytes jpeg) {
         jpeg.resize(jpeg.size() / 2);
         return jpeg;
     }},
    {"end marker missing",
     [](Bytes jpeg) {
         jpeg.resize(jpeg.size() - 2);
         return jpeg;
     }},
    {"end marker inside the image data",
     [](Bytes jpeg) {
         // An EOI marker written mid-scan ends the data early.
         jpeg[jpeg.size() / 2] = 0xff;
         jpeg[jpeg.size() / 2 + 1] = 0xd9;
         return jpeg;
     }},
    {"quantisation tables hidden",
     [](Bytes jpeg) {
         // An application segment is skipped, so the tables never arrive.
         for (std::size_t at = 0; at + 1 < jpeg.size(); ++at)
             if (jpeg[at] == 0xff && jpeg[at + 1] == 0xdb) jpeg[at + 1] = 0xee;
         return jpeg;
     }},
    {"frame without components",
     [](Bytes jpeg) {
         // Offset 9 from the SOF0 marker is the component count; setting it to 0 leaves a frame
         // with no components.
         jpeg[findJpegMarker(jpeg, 0xc0) + 9] = 0;
         return jpeg;
     }},
    {"not a JPEG", [](Bytes) { return bytes("\x89PNG\r\n\x1a\n"); }},
};

TEST(JpegTest, RefusesTruncatedAndCorruptFiles) {
    const Bytes good = encodeJpeg(noiseImage(64, 64, 9), 72).value();
    // This assertion ensures every later refusal comes from the damage alone.
    ASSERT_TRUE(decodeJpeg(good).has_value());
    for (const auto& c : kDamageCases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(decodeJpeg(c.damage(good)), ErrorIs("immagine JPEG non valida"));
    }
}

TEST(JpegTest, RefusesHugeImagesFromTheirHeader) {
    // 10001 × 10000 is just over the pixel limit; the file is only headers.
    Bytes jpeg = encodeJpeg(rampImage(8, 8), 72).value();
    const std::size_t sof = findJpegMarker(jpeg, 0xc0);
    // In SOF0, +5/+6 hold the height and +7/+8 the width, giving 10001 wide by 10000 high.
    // 10001·10000 = 100,010,000, just over the 100,000,000 area limit. The header still reads, but
    // decoding is refused.
    jpeg[sof + 5] = 10000 >> 8;
    jpeg[sof + 6] = 10000 & 0xff;
    jpeg[sof + 7] = 10001 >> 8;
    jpeg[sof + 8] = 10001 & 0xff;
    EXPECT_EQ(readJpegSize(jpeg).value(), (ImageSize{10001, 10000}));
    EXPECT_THAT(decodeJpeg(jpeg), ErrorIs("immagine troppo grande"));
}

}  // namespace
}  // namespace scribolta::image
