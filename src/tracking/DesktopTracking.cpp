// The desktop-wide input watch, the wheel passed on from the overlay and the
// screenshot intent.
#include "tracking/DesktopTracking.h"

namespace scribolta::tracking {

DesktopTracking::DesktopTracking(platform::TrackingPorts ports, const Clock& clock,
                                 std::unique_ptr<SearchLauncher> launcher)
    : ports_(ports),
      clock_(clock),
      launcher_(std::move(launcher)),
      self_(std::make_shared<DesktopTracking*>(this)) {}

DesktopTracking::~DesktopTracking() {
    removeScreenHooks();
    // The search in flight may wait for room in the queue: stop and join it
    // before the views it points at go away.
    launcher_.reset();
}

void DesktopTracking::installScreenHooks(TrackingDesk& desk) {
    desk_ = &desk;
    if (tracking.hooksInstalled) return;
    ports_.input.install(*this);
    tracking.hooksInstalled = true;
}

void DesktopTracking::removeScreenHooks() {
    if (!tracking.hooksInstalled) return;
    ports_.input.remove();
    tracking.hooksInstalled = false;
}

// Clicks and navigation keys count only while the mouse passes through: with
// a drawing tool they are the user's drawing, not navigation elsewhere.
void DesktopTracking::navigationInput(std::optional<platform::Point> screen) {
    if (!desk_ || !desk_->passThroughTool()) return;
    if (screen)
        for (const platform::Rect& own : ports_.windows.ownControls())
            if (own.contains(*screen)) return;
    screenNavigation();
}

void DesktopTracking::buttonReleased(platform::Point screen) {
    navigationInput(screen);
}
void DesktopTracking::wheelTurned(platform::Point screen) {
    navigationInput(screen);
}
void DesktopTracking::navigationKey() {
    navigationInput(std::nullopt);
}

void DesktopTracking::screenshotKey(std::uint32_t clipboardSequence) {
    tracking.intent = {clipboardSequence, clock_.unixMillis()};
}

void DesktopTracking::screenshotClipboardChanged() {
    const bool image = ports_.input.clipboardHasImage();
    const std::uint32_t seq = ports_.input.clipboardSequence();
    captureIntent& intent = tracking.intent;
    if (intent.started == 0) return;
    const std::int64_t now = clock_.unixMillis();
    if (now - intent.started > kIntentLifetimeMs || now < intent.started) {
        intent.started = 0;
        return;
    }
    if (seq != intent.sequence && image) {
        intent.started = 0;
        if (desk_) desk_->clearAfterScreenCapture();
    }
}

void DesktopTracking::forwardWheel(int screenX, int screenY, int delta, WheelAxis axis) {
    const platform::WindowId target = contentWindow(screenX, screenY);
    if (target == 0) return;
    ports_.wheel.forwardWheel(target, {screenX, screenY}, delta,
                              axis == WheelAxis::Horizontal ? platform::WheelDirection::Horizontal
                                                            : platform::WheelDirection::Vertical);
    screenNavigation();
}

}  // namespace scribolta::tracking
