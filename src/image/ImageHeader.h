#pragma once
// Reads an image's width and height from its header, without decoding it, so
// that callers can refuse an image before paying for its pixels.

#include <cstdint>
#include <span>

#include "base/Error.h"

namespace scribolta::image {

struct ImageSize {
    int width = 0;
    int height = 0;
    bool operator==(const ImageSize&) const = default;
};

// The PNG signature and a well-formed IHDR chunk (its CRC included).
// Error: "immagine PNG non valida".
[[nodiscard]] Result<ImageSize> readPngSize(std::span<const std::uint8_t> data);

// Walks the JPEG markers from the start of the image to the first frame
// header (SOFn). Error: "immagine JPEG non valida".
[[nodiscard]] Result<ImageSize> readJpegSize(std::span<const std::uint8_t> data);

}  // namespace scribolta::image
