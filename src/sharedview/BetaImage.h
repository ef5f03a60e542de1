#pragma once
// The copy of the shared monitor that goes out as a frame: the screen inside
// a rectangle, scaled down to fit 1440 × 900, nearest pixel.

#include <cstdint>
#include <string_view>

#include "base/Error.h"
#include "image/Image.h"
#include "platform/CapturePorts.h"

namespace scribolta::sharedview {

inline constexpr std::string_view unsupportedScreenText = "dimensioni dello schermo non supportate";
inline constexpr std::int64_t betaMaxWidth = 1440, betaMaxHeight = 900;
// A rectangle of this many pixels or more is refused.
inline constexpr std::int64_t betaPixelLimit = 36'000'001;

// Checks the rectangle before anything is allocated.
Result<void> checkBetaArea(const platform::Rect& area);

// Opaque RGBA of the screen pixels, scaled to fit 1440 × 900.
Result<image::Image> scaleBetaImage(const platform::ScreenPixels& shot);

// captureBetaImage: the screen inside `area` (right and bottom exclusive).
Result<image::Image> captureBetaImage(platform::ScreenGrabber& grabber, const platform::Rect& area);

}  // namespace scribolta::sharedview
