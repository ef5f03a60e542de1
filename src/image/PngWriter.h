#pragma once
// Writes 8-bit RGBA PNG files with libpng's default filtering and
// compression, on several threads for large images.

#include <cstdint>
#include <vector>

#include "base/Error.h"
#include "image/Image.h"

namespace scribolta::image {

// Encodes on at most `threads` threads (the caller's included). Errors:
// "immagine vuota", "codifica PNG non riuscita".
[[nodiscard]] Result<std::vector<std::uint8_t>> writePng(const Image& image, unsigned threads);

}  // namespace scribolta::image
