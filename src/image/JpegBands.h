#pragma once
// Large JPEGs are encoded as bands of rows on several cores and joined into
// one baseline JPEG: each band's scan becomes one restart interval, which
// starts its DC prediction afresh exactly as a separately encoded band does.

#include <cstdint>
#include <span>
#include <vector>

#include "base/Error.h"

namespace scribolta::image {

// Joins baseline JPEGs of consecutive bands of one picture, all written with
// the same tables; every band but the last holds `mcusPerBand` MCUs. Fails
// when the bands do not have that form (the caller then encodes whole).
[[nodiscard]] Result<std::vector<std::uint8_t>> joinJpegBands(
    std::span<const std::vector<std::uint8_t>> bands, int height, int mcusPerBand);

}  // namespace scribolta::image
