// Hosting begins and ends: the jobs the panel's host callbacks run on the UI
// thread.
#include "sharedview/DesktopSharedView.h"

namespace scribolta::sharedview {

void DesktopSharedView::betaHostStarted(std::shared_ptr<collab::Session> session,
                                        const collab::Screen& screen, bool followContent) {
    // A start whose answer came too late has been undone by the panel,
    // which closed that session: installing it would draw from a dead one.
    if (!session || session->View().Closed) return;
    host_ = std::move(session);
    anchors_.clear();
    state_ = host_->View();
    region_ = {static_cast<std::int32_t>(screen.Left), static_cast<std::int32_t>(screen.Top),
               static_cast<std::int32_t>(screen.Left + screen.Width),
               static_cast<std::int32_t>(screen.Top + screen.Height)};
    lastInk_ = 0;
    autoClear_ = followContent;
    activeID_.clear();
    activeEpoch_ = 0;
    if (desk_) desk_->hostingStarted();
    betaApply();
    betaUpdateAvatars();
}

void DesktopSharedView::betaHostStopped() {
    host_.reset();
    anchors_.clear();
    state_ = {};
    activeID_.clear();
    activeEpoch_ = 0;
    if (desk_) desk_->hostingStopped();
    if (ports_.avatars) ports_.avatars->hide();
    betaHideHover();
}

}  // namespace scribolta::sharedview
