#pragma once
// PNG encoding and decoding on libpng.

#include <cstdint>
#include <span>
#include <vector>

#include "base/Error.h"
#include "image/Image.h"

namespace scribolta::image {

// Encodes the image as an 8-bit RGBA PNG with libpng's default compression
// and filtering, on every core for a large image. Errors: "immagine vuota",
// "codifica PNG non riuscita".
[[nodiscard]] Result<std::vector<std::uint8_t>> encodePng(const Image& image);

// Decodes any PNG that libpng reads into 8-bit RGBA: palettes and
// transparency become alpha, grey becomes RGB, 16-bit samples keep their
// high byte, interlaced images are combined. Gamma and colour chunks are
// ignored, so the samples come out as stored. The whole file, up to its end
// chunk, must be present and intact. Errors: "immagine PNG non valida",
// "immagine troppo grande", "memoria insufficiente per l'immagine".
[[nodiscard]] Result<Image> decodePng(std::span<const std::uint8_t> data);

}  // namespace scribolta::image
