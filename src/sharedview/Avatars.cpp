// Who takes part and who drew what, on the presenter's screen: the avatars
// strip and the hover tooltip.
#include "collab/Validation.h"
#include "sharedview/AvatarLayout.h"
#include "sharedview/DesktopSharedView.h"

namespace scribolta::sharedview {

namespace {

// The hover tip is rechecked at most once every 130 ms, whatever the tick rate.
constexpr std::int64_t hoverPeriodMs = 130;
// Offline members are drawn in this fixed grey instead of their own colour.
constexpr platform::Rgb offlineFill{74, 82, 95};

platform::Rgb rgbOf(ink::InkColor c) {
    return {c.R, c.G, c.B};
}

}  // namespace

// Runs only while hosting and while the strip window exists. One disc is built per member, in
// member order, so disc i matches the index that memberAt returns. Without a desk, 96 DPI is used.
void DesktopSharedView::betaUpdateAvatars() {
    if (!ports_.avatars || !ports_.avatars->exists() || !host_) return;
    const auto& members = state_.Members;
    const auto layout = AvatarLayout::of(members.size(), desk_ ? desk_->screenDpi() : 96);
    std::vector<platform::AvatarDisc> discs;
    discs.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        discs.push_back(
            {.circle = layout.circle(i),
             .fill = members[i].Online ? rgbOf(betaColor(members[i].Color)) : offlineFill,
             .initials = betaInitials(members[i].Name)});
    ports_.avatars->place(stripRect(layout, region_), std::move(discs));
}

void DesktopSharedView::betaHover(std::int64_t now) {
    if (!ports_.hover || !ports_.hover->exists()) return;
    // lastHover_ moves forward even when no tip ends up shown, so a hide also waits for the next
    // period.
    if (now - lastHover_ < hoverPeriodMs) return;
    lastHover_ = now;
    const platform::Point at = screens_.cursorPosition();
    std::string text;
    auto* strip = ports_.avatars;
    // The strip takes priority. Only when the cursor is outside a shown strip are the marks on the
    // shared region tested.
    if (strip && strip->exists() && strip->shown() && strip->rect().contains(at)) {
        const auto& members = state_.Members;
        const auto layout = AvatarLayout::of(members.size(), desk_ ? desk_->screenDpi() : 96);
        const platform::Rect r = strip->rect();
        // The strip rectangle's origin is subtracted because memberAt works in strip pixels.
        if (auto i = layout.memberAt(at.x - r.left, at.y - r.top, members.size()))
            text = memberHoverText(members[*i]);
    } else if (host_ && !region_.empty()) {
        // The mark hit test takes the cursor as a fraction of the shared region's width and
        // height, the same normalized form that betaTick sends for the pointer.
        const double x = static_cast<double>(at.x - region_.left) / region_.width();
        const double y = static_cast<double>(at.y - region_.top) / region_.height();
        if (const collab::Mark* m =
                collab::HitTest(state_.Marks, region_.width(), region_.height(), x, y))
            text = markHoverText(*m);
    }
    // No member and no mark under the cursor hides the tip and clears the remembered text.
    if (text.empty()) {
        betaHideHover();
        return;
    }
    hoverValue_ = text;
    // The tip is drawn 15 pixels right of and 17 below the cursor.
    ports_.hover->show(text, {at.x + 15, at.y + 17});
}

void DesktopSharedView::betaHideHover() {
    if (ports_.hover && ports_.hover->exists()) ports_.hover->hide();
    // hoverValue_ is cleared even when there is no hover port.
    hoverValue_.clear();
}

}  // namespace scribolta::sharedview
