#pragma once
// The image type shared by the encoders and decoders: 8-bit RGBA pixels, not
// premultiplied, rows from the top.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/Error.h"

namespace scribolta::image {

// Decoders refuse anything larger before they allocate, so that a few bytes
// of hostile input cannot ask for gigabytes of pixels.
inline constexpr std::int64_t kMaxImageSide = 65535;
inline constexpr std::int64_t kMaxImagePixels = 100'000'000;

// Checks that an image of this size is neither empty nor beyond the limits
// above. Errors: "dimensioni dell'immagine non valide", "immagine troppo grande".
[[nodiscard]] Result<void> checkImageSize(std::int64_t width, std::int64_t height);

class Image {
  public:
    static constexpr int kBytesPerPixel = 4;

    // An empty image (0 × 0); encoders refuse it.
    Image() = default;

    // A fully transparent black image of the given size.
    [[nodiscard]] static Result<Image> create(int width, int height);
    // Takes over RGBA bytes, which must hold exactly width × height pixels.
    [[nodiscard]] static Result<Image> fromRgba(int width, int height,
                                                std::vector<std::uint8_t> rgba);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return pixels_.empty(); }
    std::size_t stride() const { return static_cast<std::size_t>(width_) * kBytesPerPixel; }

    std::span<const std::uint8_t> rgba() const { return pixels_; }
    std::span<std::uint8_t> rgba() { return pixels_; }
    std::span<const std::uint8_t> row(int y) const {
        return rgba().subspan(static_cast<std::size_t>(y) * stride(), stride());
    }
    std::span<std::uint8_t> row(int y) {
        return rgba().subspan(static_cast<std::size_t>(y) * stride(), stride());
    }

    bool operator==(const Image&) const = default;

  private:
    Image(int width, int height, std::vector<std::uint8_t> pixels)
        : width_(width), height_(height), pixels_(std::move(pixels)) {}

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// A raster of 32-bit pixels as the desktop keeps them: each pixel is a
// native-endian 0xAARRGGBB value (B, G, R, A bytes in memory on little-endian
// machines), not premultiplied, rows from the top, `stride` pixels apart.
struct BgraRaster {
    std::span<const std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
};

// Checks that the raster's pixels cover its declared size.
[[nodiscard]] Result<void> checkRaster(const BgraRaster& raster);

}  // namespace scribolta::image
