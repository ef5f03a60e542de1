#pragma once
// JPEG encoding and decoding on TurboJPEG.

#include <cstdint>
#include <span>
#include <vector>

#include "base/Error.h"
#include "image/Image.h"

namespace scribolta::image {

// Encodes as a baseline JPEG with 4:2:0 chroma subsampling at the given
// quality (1 to 100). JPEG has no alpha: the alpha bytes are ignored.
// Errors: "qualità JPEG non valida", "immagine vuota",
// "codifica JPEG non riuscita".
[[nodiscard]] Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality);

// The same, straight from the desktop's 32-bit rasters, without a copy.
// Errors as above, and "dimensioni dell'immagine non valide" for a raster
// whose pixels do not cover its size.
[[nodiscard]] Result<std::vector<std::uint8_t>> encodeJpegBgra(const BgraRaster& raster,
                                                               int quality);

// Decodes a baseline or progressive JPEG (grey, YCbCr or RGB) into RGBA with
// alpha 255. Damaged or truncated data is refused rather than shown half grey.
// Errors: "immagine JPEG non valida", "immagine troppo grande",
// "memoria insufficiente per l'immagine".
[[nodiscard]] Result<Image> decodeJpeg(std::span<const std::uint8_t> data);

}  // namespace scribolta::image
