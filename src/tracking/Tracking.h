#pragma once
// Ink that stays on the content of a scrolled window: strokes are bound to
// the window under them, the tracking tick follows the content, and the
// input hooks tell when the user scrolls or navigates. The default binds
// nothing and watches nothing.

#include <cstdint>
#include <span>
#include <string_view>

#include "ink/Drawing.h"
#include "ink/Stroke.h"

namespace scribolta::tracking {

enum class WheelAxis : bool { Vertical, Horizontal };

// What tracking needs from the desktop: the drawing it moves, the overlay's
// pixels and origin, and when it must keep still.
class TrackingDesk {
  public:
    virtual ~TrackingDesk() = default;
    // The notebook is shown, this PC takes part in a colleague's session, or
    // it presents one whose ink is not cleared automatically.
    virtual bool trackingOff() const = 0;
    virtual bool notebookShown() const = 0;
    virtual bool screenSaveRunning() const = 0;
    // A stroke is being drawn, a text note dragged or the note editor is
    // open: content under the pointer may not be at rest.
    virtual bool inkBusy() const = 0;
    virtual bool passThroughTool() const = 0;
    virtual ink::Drawing& desktopDrawing() = 0;
    // What the overlay shows (the drawing's size, premultiplied 0xAARRGGBB).
    virtual std::span<const std::uint32_t> overlayPixels() const = 0;
    virtual std::int32_t overlayLeft() const = 0;
    virtual std::int32_t overlayTop() const = 0;
    virtual void showStatus(std::string_view text) = 0;
    // Paints every stroke again and shows the overlay.
    virtual void fullRepaint() = 0;
    // A screenshot reached the clipboard: clears the ink it caught.
    virtual void clearAfterScreenCapture() = 0;
};

class Tracking {
  public:
    virtual ~Tracking() = default;

    // May bind a new stroke to the window under its first point: it then
    // gets an anchor and its point becomes relative to the anchor's offset.
    virtual void attachScreenStroke(ink::Stroke& /*stroke*/) {}
    // Runs from the 33 ms timer; the feature keeps its own period.
    virtual void trackingTick(std::int64_t /*nowMillis*/) {}
    // A screen save begins: searches already under way are stale.
    virtual void screenSaveStarted() {}

    virtual void installScreenHooks(TrackingDesk& /*desk*/) {}
    virtual void removeScreenHooks() {}
    // A wheel turn on the overlay, in screen pixels, for the window below.
    virtual void forwardWheel(int /*screenX*/, int /*screenY*/, int /*delta*/, WheelAxis) {}
};

}  // namespace scribolta::tracking
