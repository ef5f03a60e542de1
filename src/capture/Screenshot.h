#pragma once
// Screen images to PNG: the conversion of a screen raster, the capture of the
// whole virtual screen and the save dialog that PNG exports share.

#include <cstdint>
#include <ctime>
#include <span>
#include <string>

#include "base/Base64.h"
#include "base/Error.h"
#include "image/Image.h"
#include "platform/CapturePorts.h"
#include "platform/Ports.h"

namespace scribolta::capture {

inline constexpr std::int64_t kMaxCapturePixels = 100'000'000;

// Opaque RGBA from 0xAARRGGBB pixels (the alpha byte is ignored). Error
// "dimensioni della cattura non valide" for an empty or too large size, or
// a raster that does not hold exactly width × height pixels.
Result<image::Image> screenshotImage(std::span<const std::uint32_t> raster, int width, int height);

// The raster as an 8-bit RGBA PNG with default settings, appended to sink.
Result<void> encodeScreenshotPNG(Bytes& sink, std::span<const std::uint32_t> raster, int width,
                                 int height);

// The whole virtual screen as currently displayed, as PNG bytes.
Result<Bytes> captureDesktopPNG(platform::Screens& screens, platform::ScreenGrabber& grabber);

// "Scribolta_YYYY-MM-DD_HH-MM-SS.png" for the local time of `when`.
std::string defaultPNGName(std::time_t when);

// Asks where to save a PNG; empty when the user cancelled.
Result<std::string> choosePNGPath(platform::SaveDialog& dialog, platform::DialogOwner owner,
                                  std::time_t now);

// Writes a PNG the user asked for: owner-only (0600), replacing a file of
// that name.
Result<void> writePNGFile(const std::string& path, std::span<const std::uint8_t> png);

}  // namespace scribolta::capture
