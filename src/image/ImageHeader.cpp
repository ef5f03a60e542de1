#include "image/ImageHeader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace scribolta::image {

namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

std::uint16_t bigEndian16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The bit depths that the PNG format allows for each colour type.
bool validPngDepth(std::uint8_t colorType, std::uint8_t depth) {
    switch (colorType) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

bool isStartOfFrame(std::uint8_t marker) {
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning)
    // share the range of the frame markers but are not frames.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

bool isStandaloneMarker(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

}  // namespace

Result<ImageSize> readPngSize(std::span<const std::uint8_t> data) {
    // Signature (8), chunk length (4), "IHDR" (4), its 13 data bytes, CRC (4).
    constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 13 + 4;
    if (data.size() < kHeaderBytes ||
        !std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin()))
        return failure("immagine PNG non valida");
    const std::uint8_t* chunk = data.data() + 8;
    const std::uint8_t* type = chunk + 4;
    const std::uint8_t* ihdr = chunk + 8;
    if (bigEndian32(chunk) != 13 || !std::equal(type, type + 4, "IHDR"))
        return failure("immagine PNG non valida");
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), type, 4 + 13));
    if (crc != bigEndian32(ihdr + 13)) return failure("immagine PNG non valida");

    const std::uint32_t width = bigEndian32(ihdr);
    const std::uint32_t height = bigEndian32(ihdr + 4);
    const std::uint8_t depth = ihdr[8], colorType = ihdr[9];
    const std::uint8_t compression = ihdr[10], filter = ihdr[11], interlace = ihdr[12];
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff ||
        !validPngDepth(colorType, depth) || compression != 0 || filter != 0 || interlace > 1)
        return failure("immagine PNG non valida");
    return ImageSize{static_cast<int>(width), static_cast<int>(height)};
}

Result<ImageSize> readJpegSize(std::span<const std::uint8_t> data) {
    const std::size_t size = data.size();
    if (size < 2 || data[0] != 0xff || data[1] != 0xd8) return failure("immagine JPEG non valida");
    std::size_t pos = 2;
    for (;;) {
        // Every segment starts with 0xFF; any number of further 0xFF bytes
        // may pad it before the marker code.
        if (pos >= size || data[pos] != 0xff) return failure("immagine JPEG non valida");
        while (pos < size && data[pos] == 0xff) ++pos;
        if (pos >= size) return failure("immagine JPEG non valida");
        const std::uint8_t marker = data[pos++];
        if (isStandaloneMarker(marker)) continue;
        // A second start of image, the end of image or the image data before
        // any frame header means there is no size to read.
        if (marker == 0x00 || marker == 0xd8 || marker == 0xd9 || marker == 0xda)
            return failure("immagine JPEG non valida");
        if (size - pos < 2) return failure("immagine JPEG non valida");
        const std::size_t length = bigEndian16(data.data() + pos);
        if (length < 2 || size - pos < length) return failure("immagine JPEG non valida");
        if (isStartOfFrame(marker)) {
            // Length, precision, height, width, component count, then three
            // bytes for each component.
            const std::uint8_t* frame = data.data() + pos;
            if (length < 8) return failure("immagine JPEG non valida");
            const int height = bigEndian16(frame + 3);
            const int width = bigEndian16(frame + 5);
            const int components = frame[7];
            if (width == 0 || height == 0 || components == 0 ||
                length != 8 + 3 * static_cast<std::size_t>(components))
                return failure("immagine JPEG non valida");
            return ImageSize{width, height};
        }
        pos += length;
    }
}

}  // namespace scribolta::image
