#pragma once
// Ink that stays on the content of a scrolled window: strokes are bound to
// the window under them, the tracking tick follows the content, and the
// input hooks tell when the user scrolls or navigates. The default binds
// nothing and watches nothing.

#include <cstdint>

#include "ink/Stroke.h"

namespace scribolta::tracking {

enum class WheelAxis : bool { Vertical, Horizontal };

class Tracking {
  public:
    virtual ~Tracking() = default;

    // May bind a new stroke to the window under its first point: it then
    // gets an anchor and its point becomes relative to the anchor's offset.
    virtual void attachScreenStroke(ink::Stroke& /*stroke*/) {}
    // Runs from the 33 ms timer; the feature keeps its own period.
    virtual void trackingTick(std::int64_t /*nowMillis*/) {}
    // The user scrolled or navigated somewhere on the screen.
    virtual void screenNavigation() {}
    // A screenshot key was pressed; the sequence numbers such intents.
    virtual void captureIntent(std::uint32_t /*sequence*/, std::int64_t /*nowMillis*/) {}
    // Results of a background search are ready.
    virtual void applyTracking(std::int64_t /*generation*/) {}

    virtual void installScreenHooks() {}
    virtual void removeScreenHooks() {}
    // The system clipboard changed (a screenshot may have been taken).
    virtual void clipboardChanged() {}
    // A wheel turn on the overlay, in screen pixels, for the window below.
    virtual void forwardWheel(int /*screenX*/, int /*screenY*/, int /*delta*/, WheelAxis) {}
};

}  // namespace scribolta::tracking
