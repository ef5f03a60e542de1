/*
 * Turns a screen raster into PNG bytes and a PNG file on disk. captureDesktopPNG grabs the whole
 * virtual screen and passes the grab to encodeScreenshotPNG, which converts it with
 * screenshotImage and appends the encoded PNG to a byte sink. choosePNGPath and writePNGFile are
 * separate steps that ask for a destination, proposing a name built from the local time, and then
 * replace that file with the bytes.
 */
#include "capture/Screenshot.h"

#include <cstdio>

#include "base/Files.h"
#include "image/Png.h"

namespace scribolta::capture {

Result<image::Image> screenshotImage(std::span<const std::uint32_t> raster, int width, int height) {
    // The product is taken in 64 bits so that sizes such as 50000 × 50000 cannot overflow int
    // before they are compared with the limit.
    if (width < 1 || height < 1 || static_cast<std::int64_t>(width) * height > kMaxCapturePixels ||
        raster.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return failure("dimensioni della cattura non valide");
    // Four output bytes per pixel, in R, G, B, A order.
    std::vector<std::uint8_t> rgba(raster.size() * 4);
    std::uint8_t* out = rgba.data();
    for (std::uint32_t p : raster) {
        // Each shift keeps one byte of 0xAARRGGBB: 0x80FF8040 becomes 255, 128, 64 and then a
        // fixed alpha of 255.
        out[0] = static_cast<std::uint8_t>(p >> 16);
        out[1] = static_cast<std::uint8_t>(p >> 8);
        out[2] = static_cast<std::uint8_t>(p);
        out[3] = 255;
        out += 4;
    }
    return image::Image::fromRgba(width, height, std::move(rgba));
}

Result<void> encodeScreenshotPNG(Bytes& sink, std::span<const std::uint32_t> raster, int width,
                                 int height) {
    image::Image picture = TRY(screenshotImage(raster, width, height));
    auto png = TRY(image::encodePng(picture));
    // An empty sink takes the encoded buffer by move; otherwise the PNG is appended after the
    // bytes already there.
    if (sink.empty())
        sink = std::move(png);
    else
        sink.insert(sink.end(), png.begin(), png.end());
    return {};
}

Result<Bytes> captureDesktopPNG(platform::Screens& screens, platform::ScreenGrabber& grabber) {
    const platform::Rect area = screens.virtualScreen();
    const std::int64_t w = area.width(), h = area.height();
    // Checked before grabbing, so an empty or oversized screen is never requested from the
    // grabber.
    if (w <= 0 || h <= 0 || w * h > kMaxCapturePixels)
        return failure("dimensioni dello schermo non supportate");
    platform::ScreenPixels shot = TRY(grabber.grab(area));
    Bytes png;
    // Uses the grab's own width and height, which screenshotImage checks against the number of
    // pixels returned.
    TRY(encodeScreenshotPNG(png, shot.pixels, shot.width, shot.height));
    return png;
}

std::string defaultPNGName(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0, so 5 March 2025 at 09:07:03 gives
    // "Scribolta_2025-03-05_09-07-03.png".
    std::snprintf(name, sizeof name, "Scribolta_%04d-%02d-%02d_%02d-%02d-%02d.png",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return name;
}

Result<std::string> choosePNGPath(platform::SaveDialog& dialog, platform::DialogOwner owner,
                                  std::time_t now) {
    return dialog.askSavePath({.owner = owner,
                               .title = "Salva schermo con i disegni",
                               .defaultName = defaultPNGName(now),
                               .filterName = "Immagine PNG (*.png)",
                               .pattern = "*.png",
                               .defaultSuffix = "png"});
}

Result<void> writePNGFile(const std::string& path, std::span<const std::uint8_t> png) {
    return replaceFile(path, png);
}

}  // namespace scribolta::capture
