// The shared view's share of the toolbar timer: participation, the overlay
// following the session, the presenter's pointer and the frames.
#include "sharedview/DesktopSharedView.h"

namespace scribolta::sharedview {

namespace {

// The shared view's work runs at most once every 90 ms of the toolbar timer.
constexpr std::int64_t tickPeriodMs = 90;
// The pointer position is sent at most every 180 ms.
constexpr std::int64_t cursorPeriodMs = 180;
constexpr std::int64_t capturePeriodMs = 180;

}  // namespace

// Participation is read from the panel on every tick that runs, even when not hosting. The desk is
// told only when it changes. Everything after the host_ check runs only while presenting, in this
// order: state copy, overlay rebuild, avatars, then hover, so each later step sees the fresh
// state_.
void DesktopSharedView::betaTick(std::int64_t now) {
    if (!web_) return;
    if (now - lastTick_ < tickPeriodMs) return;
    lastTick_ = now;
    const collab::PanelView view = web_->View();
    const bool participant = view.join.UsesSharedView();
    if (participant != client_) {
        client_ = participant;
        if (desk_) desk_->participationChanged(client_);
    }
    if (!host_) return;
    state_ = view.state;
    betaApply();
    betaUpdateAvatars();
    betaHover(now);

    if (now - lastCursor_ > cursorPeriodMs) {
        lastCursor_ = now;
        const platform::Point at = screens_.cursorPosition();
        // The pointer is sent only while it is inside the shared region. It goes as a fraction of
        // the region together with the current session epoch.
        if (region_.contains(at)) {
            const double x = static_cast<double>(at.x - region_.left) / region_.width();
            const double y = static_cast<double>(at.y - region_.top) / region_.height();
            submitOrIgnore(cursorCommand({x, y}, state_.Epoch));
        }
    }
    // While a frame is still being published, no capture starts and lastCapture_ stays as it is,
    // so the next tick tries again. At most one frame is in flight.
    if (now - lastCapture_ > capturePeriodMs && !frames_.busy()) {
        lastCapture_ = now;
        betaCapture();
    }
}

}  // namespace scribolta::sharedview
