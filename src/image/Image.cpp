#include "image/Image.h"

#include <new>

namespace scribolta::image {

Result<void> checkImageSize(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return failure("dimensioni dell'immagine non valide");
    if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels)
        return failure("immagine troppo grande");
    return {};
}

Result<Image> Image::create(int width, int height) {
    TRY(checkImageSize(width, height));
    // The limits keep the size far from overflow, but a large image may still
    // not fit in memory; that is an error for the user, not a crash.
    try {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * kBytesPerPixel);
        return Image(width, height, std::move(pixels));
    } catch (const std::bad_alloc&) {
        return failure("memoria insufficiente per l'immagine");
    }
}

Result<Image> Image::fromRgba(int width, int height, std::vector<std::uint8_t> rgba) {
    TRY(checkImageSize(width, height));
    if (rgba.size() != static_cast<std::size_t>(width) * height * kBytesPerPixel)
        return failure("dimensioni dell'immagine non valide");
    return Image(width, height, std::move(rgba));
}

Result<void> checkRaster(const BgraRaster& raster) {
    TRY(checkImageSize(raster.width, raster.height));
    const auto width = static_cast<std::size_t>(raster.width);
    const auto height = static_cast<std::size_t>(raster.height);
    // Written as a division so that a huge stride cannot overflow the check.
    const std::size_t available = raster.pixels.size();
    if (raster.stride < width || available < width ||
        (height > 1 && raster.stride > (available - width) / (height - 1)))
        return failure("dimensioni dell'immagine non valide");
    return {};
}

}  // namespace scribolta::image
