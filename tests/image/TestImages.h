#pragma once
// Fixtures for the image tests: seeded pictures, PNG and JPEG files made
// directly with libpng and TurboJPEG in forms our encoders never write, and
// small byte-level helpers for building damaged files.

#include <gmock/gmock.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "image/Image.h"

namespace scribolta::image::fixtures {

using Bytes = std::vector<std::uint8_t>;

MATCHER_P(ErrorIs, text, "") {
    if (arg.has_value()) {
        *result_listener << "holds a value";
        return false;
    }
    *result_listener << "holds the error \"" << arg.error().text() << "\"";
    return arg.error().text() == text;
}

// The pixels as a vector, which test failures print readably.
Bytes pixelsOf(const Image& image);

// Random RGBA pixels from a fixed seed; alpha too, unless `opaque`.
Image noiseImage(int width, int height, std::uint32_t seed, bool opaque = false);

// Smooth colour ramps, which JPEG keeps close to the original.
Image rampImage(int width, int height);

// A PNG written by libpng's classic interface exactly as described: any
// colour type and bit depth, interlacing, a palette, tRNS and gAMA chunks.
struct PngFixture {
    int width = 1;
    int height = 1;
    int colorType = 0;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    Bytes rows;                         // packed rows as stored in the file, top first
    std::vector<std::uint8_t> palette;  // RGB triplets
    std::vector<std::uint8_t> paletteAlpha;
    std::optional<std::vector<std::uint16_t>> transparentColor;  // grey or R, G, B
    std::optional<double> gamma;
};
Bytes writePng(const PngFixture& fixture);

// A JPEG from tjCompress2 with any pixel format, subsampling and flags.
Bytes writeJpeg(const std::uint8_t* pixels, int width, int height, int pixelFormat, int subsampling,
                int quality, int flags);

// One PNG chunk: length, type, data and a correct CRC.
Bytes pngChunk(std::string_view type, const Bytes& data);
// Recomputes the CRC of the chunk that starts at `offset` (at its length).
void fixPngChunkCrc(Bytes& png, std::size_t offset);
// Offset of the first chunk of this type (at its length field).
std::size_t findPngChunk(const Bytes& png, std::string_view type);

// Offset of the first JPEG marker 0xFF `code` (at the 0xFF byte).
std::size_t findJpegMarker(const Bytes& jpeg, std::uint8_t code);

Bytes bytes(std::string_view text);
Bytes concat(std::initializer_list<Bytes> parts);

}  // namespace scribolta::image::fixtures
