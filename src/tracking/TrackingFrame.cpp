// Which window is under a point, its client area, and the grey frame of that
// area with the program's own windows and the ink left out.
#include <algorithm>
#include <cmath>

#include "image/NearestFit.h"
#include "tracking/DesktopTracking.h"

namespace scribolta::tracking {

namespace {

// contentWindow looks at no more than the top 256 windows of the stacking order.
constexpr std::size_t kMaxWindowsExamined = 256;
// contentArea's size test is strict, so an area exactly 80 wide or 60 tall is not tracked.
constexpr std::int32_t kMinAreaWidth = 80, kMinAreaHeight = 60;
constexpr std::int64_t kBetaMaxW = 1440, kBetaMaxH = 900;
constexpr std::int64_t kFrameMaxW = 800, kFrameMaxH = 520;
constexpr std::int64_t kOwnWindowMargin = 3;
// Overlay pixels are premultiplied 0xAARRGGBB, so a value above this bound has alpha 3 or more.
// Pixels with alpha 0 to 2 do not count as ink.
constexpr std::uint32_t kInkThreshold = 0x2FFFFFF;

}  // namespace

// Returns the topmost examined window that is not one of the program's own, is shown normally, and
// whose rectangle contains the point. Returns 0 when none qualifies.
platform::WindowId DesktopTracking::contentWindow(std::int32_t x, std::int32_t y) {
    auto& windows = ports_.windows;
    const std::uint32_t own = windows.ownPID();
    const auto stack = windows.stackingTopDown();
    const std::size_t n = std::min(stack.size(), kMaxWindowsExamined);
    for (std::size_t i = 0; i < n; ++i) {
        const platform::WindowId w = stack[i];
        if (windows.windowPID(w) == own || !windows.shownNormally(w)) continue;
        auto r = windows.windowRect(w);
        if (r && r->contains({x, y})) return w;
    }
    return 0;
}

windowArea DesktopTracking::contentArea(platform::WindowId window) {
    auto& windows = ports_.windows;
    // Window 0, a vanished window, or one not shown normally all give an empty area with ok false.
    if (window == 0 || !windows.exists(window) || !windows.shownNormally(window)) return {};
    auto r = windows.clientArea(window);
    if (!r) return {};
    return {{r->left, r->top, r->right, r->bottom},
            r->width() > kMinAreaWidth && r->height() > kMinAreaHeight};
}

trackingFrame DesktopTracking::captureTrackingFrame(const ink::rect& area) {
    const std::int64_t L = area.Left, T = area.Top, R = area.Right, B = area.Bottom;
    // An empty or inverted area, or a call before installScreenHooks has set desk_, yields no
    // frame.
    if (R <= L || B <= T || !desk_) return {};
    auto shot = ports_.grabber.grab({area.Left, area.Top, area.Right, area.Bottom});
    if (!shot || shot->width <= 0 || shot->height <= 0) return {};
    const std::int64_t w0 = shot->width, h0 = shot->height;
    // The capture as the shared view takes it (at most 1440 × 900), then
    // the frame; both nearest-pixel, so one lookup composes them.
    const auto [w, h] = image::fitWithin(w0, h0, kBetaMaxW, kBetaMaxH);
    const auto [fw, fh] = image::fitWithin(w, h, kFrameMaxW, kFrameMaxH);
    // Frame indexes are computed against the fitted width w, then scaled back to the capture. With
    // w0 2880 and w 1440, an index c becomes 2c, a capture column.
    auto cols = image::nearestIndexes(fw, w), rows = image::nearestIndexes(fh, h);
    for (auto& c : cols) c = c * w0 / w;
    for (auto& r : rows) r = r * h0 / h;

    // Each capture pixel is read as 0x..RRGGBB and unpacked to R, G, B, with alpha forced opaque.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(fw * fh * 4));
    std::size_t o = 0;
    for (std::int64_t i = 0; i < fh; ++i) {
        const std::uint32_t* src = shot->pixels.data() + rows[static_cast<std::size_t>(i)] * w0;
        for (std::int64_t j = 0; j < fw; ++j) {
            const std::uint32_t p = src[cols[static_cast<std::size_t>(j)]];
            rgba[o++] = static_cast<std::uint8_t>(p >> 16);
            rgba[o++] = static_cast<std::uint8_t>(p >> 8);
            rgba[o++] = static_cast<std::uint8_t>(p);
            rgba[o++] = 0xFF;
        }
    }
    auto frame =
        std::make_shared<screenanchor::Frame>(screenanchor::NewFrame({rgba, fw * 4, fw, fh}));

    // sx and sy convert screen pixels of the area into frame pixels. They use the area's size
    // rather than the capture's, because the control rectangles are in screen coordinates.
    const double sx = static_cast<double>(fw) / static_cast<double>(R - L);
    const double sy = static_cast<double>(fh) / static_cast<double>(B - T);
    for (const platform::Rect& own : ports_.windows.ownControls()) {
        auto edge = [](double v) { return static_cast<std::int64_t>(v); };
        // Each control rectangle is moved to the area's origin, scaled, truncated and widened by 3
        // frame pixels per side. min and max keep the result ordered.
        const std::int64_t x0 = edge(static_cast<double>(own.left - L) * sx) - kOwnWindowMargin;
        const std::int64_t x1 = edge(static_cast<double>(own.right - L) * sx) + kOwnWindowMargin;
        const std::int64_t y0 = edge(static_cast<double>(own.top - T) * sy) - kOwnWindowMargin;
        const std::int64_t y1 = edge(static_cast<double>(own.bottom - T) * sy) + kOwnWindowMargin;
        frame->Exclude({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
    }

    // Ink: every frame pixel whose overlay pixel shows ink, with a margin,
    // so that the remembered content is the window's own.
    const auto bits = desk_->overlayPixels();
    const ink::Drawing& d = desk_->desktopDrawing();
    const std::int64_t dw = d.Width, dh = d.Height;
    // Ink masking is skipped when the overlay buffer does not match the drawing's size, since rows
    // could not be indexed.
    if (dw > 0 && dh > 0 && bits.size() == static_cast<std::size_t>(dw * dh)) {
        const std::int64_t ox = L - desk_->overlayLeft(), oy = T - desk_->overlayTop();
        for (std::int64_t i = 0; i < fh; ++i) {
            // A frame row maps back to an overlay row by integer division. For an area 1600 tall
            // and fh 520, row 1 gives 3 + oy.
            const std::int64_t y = i * (B - T) / fh + oy;
            if (y < 0 || y >= dh) continue;
            const std::uint32_t* row = bits.data() + y * dw;
            for (std::int64_t j = 0; j < fw; ++j) {
                const std::int64_t x = j * (R - L) / fw + ox;
                if (x < 0 || x >= dw || row[x] <= kInkThreshold) continue;
                // Each ink pixel excludes a square from j - 2 to j + 3 and i - 2 to i + 3 around
                // it, to cover the ink's antialiased edge.
                frame->Exclude({j - 2, i - 2, j + 3, i + 3});
            }
        }
    }
    // This is the only path that returns ok true.
    return {std::move(frame), true};
}

}  // namespace scribolta::tracking
