/*
 * Tests readJpegSize and readPngSize on headers assembled byte by byte. segment, frame, ihdr and
 * pngHeader build the pieces, and the concat, bytes and pngChunk helpers from the fixtures join
 * them. Each test walks a table of named cases under SCOPED_TRACE, so a failure names its case.
 * Accepted cases must give the exact size. Refused ones must give the format's error text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestImages.h"
#include "image/ImageHeader.h"

namespace scribolta::image {
namespace {

using namespace fixtures;
using namespace ::testing;

// The big-endian length counts its own two bytes plus the body, but not the marker. For example, a
// 4-byte body gives length 6, written as 0x00 0x06.
Bytes segment(std::uint8_t marker, const Bytes& body) {
    const std::size_t length = body.size() + 2;
    return concat(
        {{0xff, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)},
         body});
}

// A frame header for 8-bit samples with `components` components.
Bytes frame(std::uint8_t marker, int width, int height, int components = 3) {
    // Body layout: sample precision 8, then height and width as big-endian 16-bit values, then the
    // component count. With 3 components the body is 6 + 3·3 = 15 bytes, so the segment's length
    // field reads 17.
    Bytes body = {8,
                  static_cast<std::uint8_t>(height >> 8),
                  static_cast<std::uint8_t>(height),
                  static_cast<std::uint8_t>(width >> 8),
                  static_cast<std::uint8_t>(width),
                  static_cast<std::uint8_t>(components)};
    // Each component takes three bytes: an id counting from 1, sampling 0x11 and table 0. The
    // count byte and the length must agree, which a refusal case below breaks on purpose.
    for (int i = 0; i < components; ++i) body.insert(body.end(), {std::uint8_t(i + 1), 0x11, 0});
    return segment(marker, body);
}

const Bytes kStart = {0xff, 0xd8};
// An APP0 segment placed before the frame, so the reader must skip over a non-frame segment to
// find it.
const Bytes kApp0 = segment(0xe0, bytes("JFIF\0\1\1\0\0\1\0\1\0\0"));

TEST(ImageHeaderTest, FindsTheJpegFrameBehindOtherSegments) {
    struct Case {
        const char* name;
        Bytes jpeg;
        ImageSize size;
    };
    // 0xc2 with height 65535 is the largest 16-bit value. 0xc4 lies between the frame markers but
    // carries tables, so it must be skipped. A doubled 0xff is fill before a marker. Trailing
    // bytes after the frame header must not matter.
    const Case cases[] = {
        {"baseline after APP0", concat({kStart, kApp0, frame(0xc0, 640, 480)}), {640, 480}},
        {"progressive", concat({kStart, frame(0xc2, 1, 65535)}), {1, 65535}},
        {"Huffman tables are not a frame",
         concat({kStart, segment(0xc4, Bytes(20, 0)), frame(0xc1, 300, 200)}),
         {300, 200}},
        {"fill bytes before a marker",
         concat({kStart, {0xff, 0xff}, frame(0xc0, 9, 7, 1)}),
         {9, 7}},
        {"nothing needed after the frame header",
         concat({kStart, kApp0, frame(0xc0, 5, 6), {0xde, 0xad}}),
         {5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // value() throws when the result holds an error, which fails the case.
        EXPECT_EQ(readJpegSize(c.jpeg).value(), c.size);
    }
}

TEST(ImageHeaderTest, RefusesJpegHeadersWithoutAReadableFrame) {
    const Bytes sof = frame(0xc0, 640, 480);
    struct Case {
        const char* name;
        Bytes jpeg;
    };
    // A length of 1 cannot cover its own length bytes. 0x0100 claims 256 bytes that are not there.
    // Cutting 3 bytes removes the last component. A body of 3 bytes cannot hold height, width and
    // count.
    const Case cases[] = {
        {"empty", {}},
        {"start only", kStart},
        {"wrong start", concat({{0xff, 0xd9}, sof})},
        {"end before a frame", concat({kStart, kApp0, {0xff, 0xd9}})},
        {"image data before a frame", concat({kStart, segment(0xda, Bytes(10, 0)), sof})},
        {"segment length below two", concat({kStart, {0xff, 0xe0, 0x00, 0x01}, sof})},
        {"segment longer than the file", concat({kStart, {0xff, 0xe0, 0x01, 0x00, 0x00}})},
        {"frame header cut short", concat({kStart, Bytes(sof.begin(), sof.end() - 3)})},
        {"frame header too short for its fields", concat({kStart, segment(0xc0, {8, 0, 1})})},
        {"width zero", concat({kStart, frame(0xc0, 0, 480)})},
        {"height zero", concat({kStart, frame(0xc0, 640, 0)})},
        {"component count disagrees with the length",
         [&] {
             Bytes b = concat({kStart, sof});
             // Offset 2 skips the start marker. Inside the frame, +9 is the component count after
             // marker (2), length (2), precision (1), height (2) and width (2). Raising it from 3
             // to 4 needs 18 body bytes, but the length still says 17.
             b[2 + 9] = 4;
             return b;
         }()},
        {"stray byte between segments", concat({kStart, kApp0, {0x00}, sof})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(readJpegSize(c.jpeg), ErrorIs("immagine JPEG non valida"));
    }
}

// Only the signature and the IHDR chunk are present, with no image data, so any size read must
// come from IHDR alone.
Bytes pngHeader(const Bytes& ihdr) {
    return concat({bytes("\x89PNG\r\n\x1a\n"), pngChunk("IHDR", ihdr)});
}

// Width, height, bit depth, colour type, compression, filter, interlace.
Bytes ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth = 8,
           std::uint8_t colorType = 6, std::uint8_t interlace = 0) {
    // IHDR is 13 bytes: width and height as big-endian 32-bit values, then depth, colour type,
    // compression, filter and interlace. Compression and filter stay 0.
    Bytes b(13, 0);
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        b[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    b[8] = depth;
    b[9] = colorType;
    b[12] = interlace;
    return b;
}

TEST(ImageHeaderTest, ReadsThePngSizeFromIhdrAlone) {
    EXPECT_EQ(readPngSize(pngHeader(ihdr(1920, 1080))).value(), (ImageSize{1920, 1080}));
    // 0x7fffffff is the largest accepted dimension, here paired with a valid mix of depth 1,
    // palette type 3 and interlace 1.
    EXPECT_EQ(readPngSize(pngHeader(ihdr(0x7fffffff, 1, 1, 3, 1))).value(),
              (ImageSize{0x7fffffff, 1}));
}

TEST(ImageHeaderTest, RefusesBrokenPngHeaders) {
    struct Case {
        const char* name;
        Bytes png;
    };
    const Bytes good = pngHeader(ihdr(16, 16));
    const Case cases[] = {
        {"empty", {}},
        {"cut before the CRC", Bytes(good.begin(), good.end() - 1)},
        {"wrong signature", concat({bytes("\x89PNG\r\n\x1a\r"), pngChunk("IHDR", ihdr(16, 16))})},
        {"CRC wrong",
         [&] {
             Bytes b = good;
             // Flipping the top bit of the last byte damages the chunk CRC and nothing else.
             b.back() ^= 0x80;
             return b;
         }()},
        {"first chunk not IHDR",
         concat({bytes("\x89PNG\r\n\x1a\n"), pngChunk("IHDX", ihdr(1, 1))})},
        {"IHDR of the wrong length",
         concat({bytes("\x89PNG\r\n\x1a\n"), pngChunk("IHDR", Bytes(14, 1))})},
        {"width zero", pngHeader(ihdr(0, 16))},
        {"height beyond 2^31 - 1", pngHeader(ihdr(16, 0x80000000))},
        {"RGB at 4 bits", pngHeader(ihdr(16, 16, 4, 2))},
        {"palette at 16 bits", pngHeader(ihdr(16, 16, 16, 3))},
        {"unknown colour type", pngHeader(ihdr(16, 16, 8, 5))},
        {"unknown interlace method", pngHeader(ihdr(16, 16, 8, 6, 2))},
    };
    // The cases span PNG's own header rules: 0x80000000 is one past 2^31 - 1; depth 4 is not
    // allowed for RGB, nor 16 for a palette; colour type 5 and interlace method 2 are undefined.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(readPngSize(c.png), ErrorIs("immagine PNG non valida"));
    }
}

}  // namespace
}  // namespace scribolta::image
