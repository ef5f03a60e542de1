// The presenter's strokes to the session and the session's marks back onto
// the overlay.
#include <thread>

#include "base/Random.h"
#include "sharedview/DesktopSharedView.h"

namespace scribolta::sharedview {

namespace {

// The minimum gap between two progress submissions. If the last one went at 1000 ms, a call at
// 1100 is dropped and one at 1120 is sent.
constexpr std::int64_t progressPeriodMs = 120;

// Maps a toolbar command to the edit command's kind text. A value outside the three cases falls
// back to "undo".
const char* commandKind(BetaCommand c) {
    switch (c) {
        case BetaCommand::Clear:
            return "clear";
        case BetaCommand::Undo:
            return "undo";
        case BetaCommand::Redo:
            return "redo";
    }
    return "undo";
}

}  // namespace

// Without a desk, only the region is filled in.
SharedGeometry DesktopSharedView::geometry() const {
    SharedGeometry g{.region = region_};
    if (desk_) {
        g.overlayLeft = desk_->overlayLeft();
        g.overlayTop = desk_->overlayTop();
    }
    return g;
}

// Counts the members of the last snapshot, but reports zero whenever this PC hosts no session.
int DesktopSharedView::memberCount() const {
    return host_ ? static_cast<int>(state_.Members.size()) : 0;
}

// Takes the first member flagged as host. With none, betaColor gets an empty name.
ink::InkColor DesktopSharedView::hostColor() const {
    for (const collab::Member& m : state_.Members)
        if (m.Host) return betaColor(m.Color);
    return betaColor("");
}

// Looks the mark up in the last snapshot. A mark that is not found there counts as drawn by the
// host.
bool DesktopSharedView::hostDrewMark(const std::string& collabId) const {
    for (const collab::Mark& m : state_.Marks)
        if (m.ID == collabId) return m.AuthorID == state_.HostID;
    return true;
}

// Gives the new stroke a fresh id and remembers the session epoch it began in, so that its
// progress and its commit carry the same id and epoch. It does nothing when this PC is not
// hosting.
void DesktopSharedView::betaStartStroke(ink::Stroke& stroke) {
    if (!host_) return;
    activeID_ = RandomID();
    activeEpoch_ = host_->View().Epoch;
    // The session's snapshot may hold no host yet; the stroke then keeps the
    // colour the overlay gave it.
    for (const collab::Member& m : state_.Members)
        if (m.Host) stroke.Color = betaColor(m.Color);
    stroke.CollabID = activeID_;
}

// Sends the partial stroke (first argument false) at most once per progressPeriodMs. A stroke with
// no id of its own uses the active id, or a fresh random id when both are empty.
void DesktopSharedView::betaProgressStroke(const ink::Stroke& stroke) {
    if (!host_) return;
    const std::int64_t now = nowMillis();
    if (now - lastProgress_ < progressPeriodMs) return;
    lastProgress_ = now;
    const std::string id = stroke.CollabID.empty() ? activeID_ : stroke.CollabID;
    // The active stroke keeps the epoch it started in, even if the session has moved on since. Any
    // other id takes the current epoch.
    const std::uint64_t epoch =
        id == activeID_ && activeEpoch_ != 0 ? activeEpoch_ : host_->View().Epoch;
    auto mark = betaWireStroke(false, stroke, geometry(), id.empty() ? RandomID() : id, epoch);
    if (!mark) return;
    submitOrIgnore(strokeCommand(std::move(*mark)));
}

// The result of the submission is discarded. Without a host, nothing is sent.
void DesktopSharedView::submitOrIgnore(collab::Command command) {
    if (host_) (void)host_->Submit(host_->View().HostID, std::move(command));
}

// Commits the finished stroke under its own id, else the active id, else a new one. The anchor is
// recorded under the mark's id before submitting, so that betaApply can place the mark. Returns
// false only when not hosting. A failed encoding or submission still clears the active stroke, and
// its error goes to the status line.
bool DesktopSharedView::betaCommitStroke(const ink::Stroke& stroke) {
    if (!host_) return false;
    const collab::State view = host_->View();
    std::string id = !stroke.CollabID.empty() ? stroke.CollabID
                     : !activeID_.empty()     ? activeID_
                                              : RandomID();
    const std::uint64_t epoch = id == activeID_ && activeEpoch_ != 0 ? activeEpoch_ : view.Epoch;
    Result<void> sent;
    if (auto mark = betaWireStroke(true, stroke, geometry(), id, epoch); !mark) {
        sent = std::unexpected(mark.error());
    } else {
        if (stroke.anchor) anchors_[mark->ID] = {stroke.anchor, stroke.anchor->offset};
        sent = host_->Submit(view.HostID, strokeCommand(std::move(*mark)));
    }
    activeID_.clear();
    activeEpoch_ = 0;
    if (!sent && desk_) desk_->showStatus(sent.error().text());
    // Zeroing lastInk_ makes the following betaApply rebuild the overlay even when the ink
    // revision has not changed, unless that revision is itself zero.
    lastInk_ = 0;
    betaApply();
    return true;
}

// Rebuilds the overlay's drawing from the host's snapshot. It is skipped while a note is being
// dragged, and when the ink revision equals the one last drawn. Pixels, strokes and undo/redo
// history are all discarded, and every mark that decodes is added again.
void DesktopSharedView::betaApply() {
    if (!host_ || !desk_ || desk_->noteDragActive()) return;
    state_ = host_->View();
    if (state_.InkRevision == lastInk_) return;
    lastInk_ = state_.InkRevision;
    if (!activeID_.empty() && activeEpoch_ != state_.Epoch) {
        // The view was cleared meanwhile: the stroke being drawn belongs to
        // the old one.
        desk_->dropStrokeInProgress();
        activeID_.clear();
        activeEpoch_ = 0;
    }
    ink::Drawing* drawing = desk_->overlayDrawing();
    if (!drawing) return;
    std::fill(drawing->Pixels.begin(), drawing->Pixels.end(), 0u);
    drawing->Strokes.clear();
    drawing->undo.clear();
    drawing->redo.clear();
    const ink::Stroke* current = desk_->strokeInProgress();
    const SharedGeometry at = geometry();
    for (const collab::Mark& mark : state_.Marks) {
        // The stroke being drawn shows from the overlay's own copy.
        if (current && mark.ID == activeID_) continue;
        auto decoded = betaDecodeMark(mark, at, textCache_);
        if (!decoded) continue;
        ink::Stroke stroke = std::move(*decoded);
        // With auto-clear on, finished marks are tied to the screen. A remembered anchor is reused
        // and the points are made relative to its origin. For an unknown mark, the desk attaches
        // it and its anchor is remembered.
        if (mark.Done && autoClear_) {
            if (auto known = anchors_.find(mark.ID); known != anchors_.end()) {
                stroke.anchor = known->second.pose;
                for (ink::Point& p : stroke.Points) {
                    p.X -= known->second.origin.X;
                    p.Y -= known->second.origin.Y;
                }
            } else {
                desk_->attachScreenStroke(stroke);
                if (stroke.anchor) anchors_[mark.ID] = {stroke.anchor, stroke.anchor->offset};
            }
        }
        drawing->Strokes.push_back(std::move(stroke));
    }
    drawing->repaint();
    desk_->redrawOverlay();
}

// A host submits the edit with the current epoch and redraws at once. A client with a panel
// connection forwards the edit. Otherwise the command is not handled and false is returned.
bool DesktopSharedView::betaCommand(BetaCommand command) {
    if (host_) {
        submitOrIgnore(editCommand(commandKind(command), host_->View().Epoch));
        betaApply();
        return true;
    }
    if (client_ && web_) {
        forwardToPanel(commandKind(command));
        return true;
    }
    return false;
}

// The panel answers after a round trip to the presenter; the toolbar does
// not wait for it.
void DesktopSharedView::forwardToPanel(std::string kind) {
    // The detached thread holds copies of web_ and the kind, and reads the epoch from the panel's
    // view only once it runs.
    std::thread([web = web_, kind = std::move(kind)] {
        const std::uint64_t epoch = web->View().state.Epoch;
        (void)web->Command(net::Deadline{}, editCommand(kind, epoch));
    }).detach();
}

}  // namespace scribolta::sharedview
