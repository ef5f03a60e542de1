/*
 * Builds the shared image-test fixtures: seeded noise and ramp pictures, PNG files written through
 * libpng's classic interface from a PngFixture, JPEG files from tjCompress2, and helpers that
 * find, build and re-sign PNG chunks by offset. writePng turns the fixture's flat palette and
 * transparency values into libpng structures, then calls writeChunks, whose setjmp catches errors
 * that onError raises by longjmp. appendToVector collects the output into the caller's vector.
 * Failures of either library throw std::runtime_error after their handles are released.
 */
#include "TestImages.h"

#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace scribolta::image::fixtures {

Bytes pixelsOf(const Image& image) {
    return Bytes(image.rgba().begin(), image.rgba().end());
}

Image noiseImage(int width, int height, std::uint32_t seed, bool opaque) {
    Image image = Image::create(width, height).value();
    // A fixed seed gives identical pixels on every run and platform, as mt19937's sequence is
    // fully specified.
    std::mt19937 random(seed);
    auto pixels = image.rgba();
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (opaque && i % 4 == 3) ? 255 : static_cast<std::uint8_t>(random() >> 24);
    return image;
}

Image rampImage(int width, int height) {
    Image image = Image::create(width, height).value();
    for (int y = 0; y < height; ++y) {
        auto row = image.row(y);
        for (int x = 0; x < width; ++x) {
            // Spans 0..255 across the width. For example, width 5 and x = 2 give 510 / 4 = 127,
            // and max(1, …) avoids dividing by zero for width 1.
            row[x * 4 + 0] = static_cast<std::uint8_t>(255 * x / std::max(1, width - 1));
            row[x * 4 + 1] = static_cast<std::uint8_t>(255 * y / std::max(1, height - 1));
            // Stays near 128 and drifts with x − y. The integer division truncates toward zero.
            row[x * 4 + 2] = static_cast<std::uint8_t>(128 + (x - y) / 4);
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

namespace {

[[noreturn]] void onError(png_structp png, png_const_charp) {
    // Jumps back to the setjmp in writeChunks, which returns false; libpng requires that an error
    // handler never returns.
    png_longjmp(png, 1);
}

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    // The io pointer is the `out` vector that writePng registers.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng leaves this frame by longjmp on error, so it holds nothing with a
// destructor; the fixture and its vectors belong to the caller.
bool writeChunks(png_structp png, png_infop info, const PngFixture* f, png_color* palette,
                 png_color_16* transparent) {
    // Nonzero only when onError longjmps here.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, f->width, f->height, f->bitDepth, f->colorType,
                 f->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!f->palette.empty())
        png_set_PLTE(png, info, palette, static_cast<int>(f->palette.size() / 3));
    // One call carries both kinds of tRNS: palette alphas for palette images, or a single grey or
    // RGB colour.
    if (!f->paletteAlpha.empty() || transparent)
        png_set_tRNS(png, info, f->paletteAlpha.data(), static_cast<int>(f->paletteAlpha.size()),
                     transparent);
    if (f->gamma) png_set_gAMA(png, info, *f->gamma);
    png_write_info(png, info);
    // Returns 7 for Adam7 and 1 otherwise. Each pass is fed every row, and libpng picks out the
    // pixels that belong to that pass.
    const int passes = png_set_interlace_handling(png);
    // The row size is inferred, so `rows` must hold exactly `height` equal rows; for example,
    // 3-pixel 1-bit grey uses 1 byte per row.
    const std::size_t stride = f->rows.size() / f->height;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < f->height; ++y) png_write_row(png, f->rows.data() + y * stride);
    png_write_end(png, info);
    return true;
}

}  // namespace

Bytes writePng(const PngFixture& fixture) {
    std::vector<png_color> palette;
    // An incomplete trailing triplet is ignored.
    for (std::size_t i = 0; i + 2 < fixture.palette.size(); i += 3)
        palette.push_back({fixture.palette[i], fixture.palette[i + 1], fixture.palette[i + 2]});
    png_color_16 transparent{};
    if (fixture.transparentColor) {
        const auto& c = *fixture.transparentColor;
        if (c.size() == 1) transparent.gray = c[0];
        // Three values fill red, green and blue. Any other size leaves the colour zeroed.
        if (c.size() == 3) transparent = {0, c[0], c[1], c[2], 0};
    }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendToVector, nullptr);
    const bool ok = writeChunks(png, info, &fixture, palette.data(),
                                fixture.transparentColor ? &transparent : nullptr);
    // Frees both structures whether or not writing succeeded, before any throw.
    png_destroy_write_struct(&png, &info);
    if (!ok) throw std::runtime_error("libpng refused the PNG fixture");
    return out;
}

Bytes writeJpeg(const std::uint8_t* pixels, int width, int height, int pixelFormat, int subsampling,
                int quality, int flags) {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A pitch of 0 lets TurboJPEG use width × pixel size.
    const int status = tjCompress2(handle, pixels, width, 0, height, pixelFormat, &jpeg, &size,
                                   subsampling, quality, flags);
    // Nothing is copied on failure, whatever `size` holds.
    Bytes out(jpeg, jpeg + (status == 0 ? size : 0));
    tjFree(jpeg);
    tjDestroy(handle);
    if (status != 0) throw std::runtime_error("TurboJPEG refused the JPEG fixture");
    return out;
}

namespace {

std::uint32_t read32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void write32(Bytes& b, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

Bytes pngChunk(std::string_view type, const Bytes& data) {
    // A chunk is length (4) + type (4) + data + CRC (4), so an empty IEND is 12 bytes.
    Bytes chunk(8 + data.size() + 4);
    write32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    std::copy(type.begin(), type.end(), chunk.begin() + 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    fixPngChunkCrc(chunk, 0);
    return chunk;
}

void fixPngChunkCrc(Bytes& png, std::size_t offset) {
    const std::uint32_t length = read32(png, offset);
    // The CRC covers the type and data but not the length: 4 + length bytes from offset + 4.
    const auto crc = crc32(crc32(0, nullptr, 0), png.data() + offset + 4, 4 + length);
    write32(png, offset + 8 + length, static_cast<std::uint32_t>(crc));
}

std::size_t findPngChunk(const Bytes& png, std::string_view type) {
    // Starts after the 8-byte signature and steps 12 + length per chunk. The bound keeps the
    // length and type fields readable.
    for (std::size_t at = 8; at + 8 <= png.size(); at += 12 + read32(png, at))
        if (std::equal(type.begin(), type.end(), png.begin() + at + 4)) return at;
    throw std::runtime_error("no such PNG chunk");
}

std::size_t findJpegMarker(const Bytes& jpeg, std::uint8_t code) {
    // Returns the first 0xFF followed by `code`, scanning byte by byte.
    for (std::size_t at = 0; at + 1 < jpeg.size(); ++at)
        if (jpeg[at] == 0xff && jpeg[at + 1] == code) return at;
    throw std::runtime_error("no such JPEG marker");
}

Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace scribolta::image::fixtures
