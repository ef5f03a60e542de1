/*
 * Turns a screen rectangle into an outgoing frame. The rectangle's size is checked first, then the
 * grabber copies it, then the copy is scaled with nearest-pixel sampling into an opaque RGBA image
 * that fits the maximum frame size.
 */
#include "sharedview/BetaImage.h"

#include "image/NearestFit.h"

namespace scribolta::sharedview {

Result<void> checkBetaArea(const platform::Rect& area) {
    // Width times height is computed in 64 bits, so even very large rectangles cannot overflow.
    // The limit is strict: 6000×6000 = 36,000,000 passes, and one pixel more is refused.
    const std::int64_t w = area.width(), h = area.height();
    if (w <= 0 || h <= 0 || w * h >= betaPixelLimit)
        return failure(std::string(unsupportedScreenText));
    return {};
}

Result<image::Image> scaleBetaImage(const platform::ScreenPixels& shot) {
    const std::int64_t W = shot.width, H = shot.height;
    // The pixel count must equal width times height before any row is indexed.
    if (W <= 0 || H <= 0 || shot.pixels.size() != static_cast<std::size_t>(W * H))
        return failure(std::string(unsupportedScreenText));
    const auto [w, h] = image::fitWithin(W, H, betaMaxWidth, betaMaxHeight);
    // One source column for each output column, and one source row for each output row, picked by
    // nearestIndexes.
    const auto cols = image::nearestIndexes(w, W);
    const auto rows = image::nearestIndexes(h, H);
    auto out = TRY(image::Image::create(static_cast<int>(w), static_cast<int>(h)));
    std::uint8_t* o = out.rgba().data();
    for (std::int64_t i = 0; i < h; ++i) {
        const std::uint32_t* src = shot.pixels.data() + rows[static_cast<std::size_t>(i)] * W;
        for (std::int64_t c : cols) {
            // Each 32-bit pixel holds red in bits 16–23, green in bits 8–15 and blue in bits 0–7.
            // The top byte is dropped, and alpha is always written as 255.
            const std::uint32_t p = src[c];
            *o++ = static_cast<std::uint8_t>(p >> 16);
            *o++ = static_cast<std::uint8_t>(p >> 8);
            *o++ = static_cast<std::uint8_t>(p);
            *o++ = 0xFF;
        }
    }
    return out;
}

Result<image::Image> captureBetaImage(platform::ScreenGrabber& grabber,
                                      const platform::Rect& area) {
    // The size check runs before the grab, so an oversized area is never copied.
    TRY(checkBetaArea(area));
    auto shot = TRY(grabber.grab(area));
    return scaleBetaImage(shot);
}

}  // namespace scribolta::sharedview
