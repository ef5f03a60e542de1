// Binding strokes to windows, the tick that captures bound windows and
// starts a search, and applying the search's results to the poses.
#include <cmath>
#include <map>
#include <set>

#include "tracking/DesktopTracking.h"

namespace scribolta::tracking {

namespace {

// Moves a screen rectangle into overlay coordinates by subtracting the overlay origin. Each edge
// is widened to int64 before subtracting, so the result cannot overflow int32. For example, Left
// 1100 with an overlay left of 100 gives a clip Left of 1000.
ink::ClipRect clipOf(const ink::rect& area, std::int32_t left, std::int32_t top) {
    return {std::int64_t{area.Left} - left, std::int64_t{area.Top} - top,
            std::int64_t{area.Right} - left, std::int64_t{area.Bottom} - top};
}

std::int32_t widthOf(const ink::rect& r) {
    return r.Right - r.Left;
}
std::int32_t heightOf(const ink::rect& r) {
    return r.Bottom - r.Top;
}

// Only the dimensions are compared. A window that moved without resizing still matches, and the
// move is taken up later by the pose offset.
bool sameSize(const ink::rect& a, const ink::rect& b) {
    return widthOf(a) == widthOf(b) && heightOf(a) == heightOf(b);
}

bool ready(const trackedView& v) {
    return v.anchor && v.anchor->Ready();
}

// Content without texture (a plain window) or that repeats gives no
// displacement to trust. Ink on it stays where it was drawn and goes with
// the window, as a failed search must not hide it a moment after drawing;
// only navigation, which may scroll the content away, hides it.
bool followsContent(const trackedView& v) {
    return ready(v) && !v.ambiguous;
}

}  // namespace

// Pausing stops both the tick and the applying of results. applyTracking still clears busy before
// it checks this.
bool DesktopTracking::loopPaused() const {
    return desk_->screenSaveRunning() || desk_->inkBusy();
}

// When a window of this process is active, the last window a stroke was bound to stays the target,
// so focusing this program does not count as leaving it. An active id of 0 is returned as is, and
// it matches no view's window.
platform::WindowId DesktopTracking::targetWindow() {
    const platform::WindowId active = ports_.windows.activeWindow();
    if (active != 0 && ports_.windows.windowPID(active) == ports_.windows.ownPID())
        return tracking.lastTarget;
    return active;
}

// The ink's current point, point plus pose offset in overlay coordinates, is moved to screen
// coordinates, made relative to the area and scaled by frame size over area size. For example, 200
// px into an 800-wide area with a frame W of 400 gives x 100.
screenanchor::Point DesktopTracking::framePoint(const trackedView& v, const ink::rect& area,
                                                const screenanchor::Frame& f) const {
    const double x = v.pose->offset.X + v.point.X + desk_->overlayLeft() - area.Left;
    const double y = v.pose->offset.Y + v.point.Y + desk_->overlayTop() - area.Top;
    return {static_cast<std::int64_t>(x * static_cast<double>(f.W) / widthOf(area)),
            static_cast<std::int64_t>(y * static_cast<double>(f.H) / heightOf(area))};
}

// Binds a new stroke to a window by its first point. A view is reused when its window, pid and
// title match, its pose is visible with no recorded misses, its window size is unchanged, and its
// current point lies within kReuseDistance of the stroke's start. Otherwise a new view is made
// with a fresh anchor captured around that point. Nothing happens when tracking is off, the stroke
// is empty or the stroke is already anchored.
void DesktopTracking::attachScreenStroke(ink::Stroke& stroke) {
    if (!desk_ || desk_->trackingOff() || stroke.Points.empty() || stroke.anchor) return;
    const ink::Point p0 = stroke.Points.front();
    const std::int32_t left = desk_->overlayLeft(), top = desk_->overlayTop();
    // Stroke points are relative to the overlay, so the overlay origin is added to look up the
    // window under the screen point.
    const platform::WindowId window = contentWindow(static_cast<std::int32_t>(p0.X) + left,
                                                    static_cast<std::int32_t>(p0.Y) + top);
    const windowArea found = contentArea(window);
    if (!found.ok) return;
    const std::uint32_t pid = ports_.windows.windowPID(window);
    const std::string title = ports_.windows.windowTitle(window);

    for (auto& v : tracking.views) {
        if (v->window != window || v->pid != pid || v->title != title || !v->pose->visible ||
            v->visibility.misses != 0 || !sameSize(v->origin, found.area))
            continue;
        // This is the distance from the view's point where it is drawn now (first point plus pose
        // offset) to the new stroke's start.
        const double dx = v->point.X + v->pose->offset.X - p0.X;
        const double dy = v->point.Y + v->pose->offset.Y - p0.Y;
        if (std::hypot(dx, dy) >= kReuseDistance) continue;
        stroke.anchor = v->pose;
        // The refresh is stamped with the current lastInput. trackingTick rebuilds the anchor only
        // while no newer input has arrived.
        v->refresh = true;
        v->refreshInput = tracking.lastInput;
        // Subtracting the pose offset stores the points relative to the pose, so the current
        // offset of the shared pose, added back, gives the positions as drawn.
        for (auto& p : stroke.Points) p = {p.X - v->pose->offset.X, p.Y - v->pose->offset.Y};
        tracking.lastTarget = window;
        return;
    }

    // At the limit, the stroke stays unbound and only a status message is shown.
    if (tracking.views.size() >= kMaxViews) {
        desk_->showStatus(kViewLimitText);
        return;
    }
    const trackingFrame shot = captureTrackingFrame(found.area);
    if (!shot.ok) return;
    const ink::rect& a = found.area;
    const screenanchor::Frame& f = *shot.frame;
    auto v = std::make_unique<trackedView>();
    v->pose = std::make_shared<ink::inkAnchor>();
    v->pose->visible = true;
    v->pose->clip = clipOf(a, left, top);
    // The anchor point is the stroke's first point taken to screen coordinates, made relative to
    // the area and scaled into frame pixels, as framePoint does for existing views.
    v->anchor = std::make_shared<const screenanchor::Anchor>(screenanchor::New(
        f,
        {static_cast<std::int64_t>(static_cast<double>(f.W) * (left - a.Left + p0.X) / widthOf(a)),
         static_cast<std::int64_t>(static_cast<double>(f.H) * (top - a.Top + p0.Y) /
                                   heightOf(a))}));
    v->window = window;
    v->pid = pid;
    v->title = title;
    // The area at binding time is the reference for later moves. Pose offsets add the area's
    // displacement from this origin.
    v->origin = a;
    v->point = p0;
    v->refresh = true;
    v->refreshInput = tracking.lastInput;
    stroke.anchor = v->pose;
    tracking.views.push_back(std::move(v));
    tracking.lastTarget = window;
}

void DesktopTracking::screenNavigation() {
    if (!desk_ || desk_->notebookShown() || desk_->screenSaveRunning()) return;
    // A lastInput newer than a view's refreshInput has two effects. trackingTick cancels that
    // view's pending rebuild, and applyTracking hides its ink at the first failed search.
    tracking.lastInput = clock_.unixMillis();
    bool hid = false;
    for (auto& v : tracking.views)
        if (v->pose->visible && !followsContent(*v)) v->pose->visible = false, hid = true;
    if (hid) desk_->fullRepaint();
}

// Runs at most once per period and never while an earlier search is still busy. Only views whose
// pose some stroke still uses are handled. Each such view is either hidden, moved with its window,
// or given a search job. The jobs start one background search, and its results come back through
// applyTracking.
void DesktopTracking::trackingTick(std::int64_t now) {
    if (!desk_ || loopPaused() || desk_->trackingOff() || desk_->desktopDrawing().Strokes.empty() ||
        tracking.busy)
        return;
    // Ticks run at kFastTickMs within kRecentInputMs of the last input, and at kIdleTickMs
    // otherwise.
    const std::int64_t period =
        now - tracking.lastInput < kRecentInputMs ? kFastTickMs : kIdleTickMs;
    // A clock set back must not stop the loop until it catches up.
    if (now >= tracking.last && now - tracking.last < period) return;
    tracking.last = now;

    std::set<const ink::inkAnchor*> used;
    for (const auto& s : desk_->desktopDrawing().Strokes)
        if (s.anchor) used.insert(s.anchor.get());
    if (used.empty()) return;

    const platform::WindowId target = targetWindow();
    bool wide = false;
    // The now < lastWide case plays the same role as the check above: a clock set back still gets
    // wide passes.
    if (now - tracking.lastWide > kWidePassMs || now < tracking.lastWide) {
        wide = true;
        tracking.lastWide = now;
    }

    const std::int32_t left = desk_->overlayLeft(), top = desk_->overlayTop();
    // One capture is made per window per tick and shared by all views on it. A failed capture is
    // cached too, so every view on that window is skipped for this tick.
    std::map<platform::WindowId, trackingFrame> frames;
    std::vector<job> jobs;
    bool hid = false;
    auto hide = [&](trackedView& v) {
        // This records whether anything actually disappeared, so that a repaint is requested only
        // then.
        hid = hid || v.pose->visible;
        v.pose->visible = false;
    };
    for (auto& vp : tracking.views) {
        trackedView& v = *vp;
        if (!used.contains(v.pose.get())) continue;
        const windowArea found = contentArea(v.window);
        // A view counts only while its window is the target. Ink on any other window hides while
        // that window is not active.
        const bool matches = found.ok && target == v.window &&
                             ports_.windows.windowPID(v.window) == v.pid &&
                             ports_.windows.windowTitle(v.window) == v.title;
        // A resized window hides its ink. The ink is not rescaled.
        if (!matches || !sameSize(found.area, v.origin)) {
            hide(v);
            continue;
        }
        const ink::rect& a = found.area;
        if (ready(v)) {
            const platform::Point at{static_cast<std::int32_t>(v.pose->offset.X + v.point.X) + left,
                                     static_cast<std::int32_t>(v.pose->offset.Y + v.point.Y) + top};
            const platform::Rect area{a.Left, a.Top, a.Right, a.Bottom};
            // If the ink's point lies inside the area but another window is topmost there, the ink
            // would be drawn over that window, so it hides. Points outside the area are not
            // checked.
            if (area.contains(at) && contentWindow(at.x, at.y) != v.window) {
                hide(v);
                continue;
            }
        }
        auto shot = frames.find(v.window);
        if (shot == frames.end()) shot = frames.emplace(v.window, captureTrackingFrame(a)).first;
        if (!shot->second.ok) continue;
        const screenanchor::Frame& f = *shot->second.frame;

        bool rebuilt = false;
        // Once this block runs, refresh is cleared even if the new anchor is not Ready, and the
        // old anchor and state stay in use.
        if (v.refresh && v.pose->visible && tracking.lastInput <= v.refreshInput) {
            auto fresh = std::make_shared<const screenanchor::Anchor>(
                screenanchor::New(f, framePoint(v, a, f)));
            if (fresh->Ready()) {
                rebuilt = true;
                v.anchor = std::move(fresh);
                // baseOffset freezes the offset the new anchor was captured at. Later offsets are
                // the area's move plus baseOffset plus the search displacement.
                v.baseOffset = v.pose->offset;
                v.origin = a;
                v.guess = {};
                v.visibility = {};
            }
            v.refresh = false;
        }
        // A rebuilt anchor is searched even if the view is still marked ambiguous, which
        // followsContent alone would exclude.
        if (rebuilt || followsContent(v))
            jobs.push_back({&v, shot->second.frame, a, v.guess, v.anchor, rebuilt});
        if (!followsContent(v) && v.pose->visible) {
            // Such ink simply moves with the window. For example, with the area 30 px right of
            // origin and baseOffset X 0, the offset X becomes 30.
            v.pose->offset = {a.Left - v.origin.Left + v.baseOffset.X,
                              a.Top - v.origin.Top + v.baseOffset.Y};
            v.pose->clip = clipOf(a, left, top);
        }
    }
    if (hid) desk_->fullRepaint();
    if (!jobs.empty()) startSearch(std::move(jobs), wide);
}

// busy stays set until applyTracking pops a result, so ticks launch no overlapping searches. The
// worker pushes its results to the shared queue; if the push fails, the worker stops without
// posting. Otherwise it posts applyTracking to the loop through a weak pointer, so a destroyed
// DesktopTracking is not called. The navigation value captured here lets stale results be
// discarded.
void DesktopTracking::startSearch(std::vector<job> jobs, bool wide) {
    if (!tracking.results) tracking.results = std::make_shared<ResultQueue>();
    tracking.busy = true;
    const Pass pass = wide ? Pass::Wide : Pass::Narrow;
    // Each wide pass gets the cursor value from before it is advanced by 4.
    const std::size_t cursor = tracking.wideCursor;
    if (wide) tracking.wideCursor += 4;
    std::weak_ptr<DesktopTracking*> self = self_;
    launcher_->launch([jobs = std::move(jobs), pass, cursor, queue = tracking.results,
                       loop = &ports_.loop, navigation = tracking.navigation,
                       self](std::stop_token stop) {
        if (!queue->push(runSearches(jobs, pass, cursor), stop)) return;
        loop->post([self, navigation] {
            if (auto alive = self.lock()) (*alive)->applyTracking(navigation);
        });
    });
}

// Pops one result list and clears busy, even when the list is then discarded because the
// navigation count changed or tracking is paused or off. Each view is checked again against its
// window: same exact area, pid, title and target. It is then either hidden, moved by the found
// displacement, or kept or hidden after a miss. A repaint follows only if some pose changed.
void DesktopTracking::applyTracking(std::uint64_t navigation) {
    if (!tracking.results || !desk_) return;
    auto list = tracking.results->tryPop();
    if (!list) return;
    tracking.busy = false;
    if (navigation != tracking.navigation || loopPaused() || desk_->trackingOff()) return;

    const platform::WindowId target = targetWindow();
    const std::int64_t now = clock_.unixMillis();
    const std::int32_t left = desk_->overlayLeft(), top = desk_->overlayTop();
    bool changed = false;
    for (const trackResult& r : *list) {
        trackedView& v = *r.view;
        // This copy of the pose is what the final comparison uses to decide whether a repaint is
        // needed.
        const ink::inkAnchor before = *v.pose;
        const windowArea found = contentArea(v.window);
        // The area must equal the searched area exactly, not only in size, because the
        // displacement was measured in that area's frame.
        const bool still = found.ok && found.area == r.area &&
                           ports_.windows.windowPID(v.window) == v.pid &&
                           ports_.windows.windowTitle(v.window) == v.title && target == v.window;
        if (!still) {
            v.pose->visible = false;
            changed = changed || before.visible;
            continue;
        }
        if (r.checked) v.ambiguous = r.ambiguous;
        if (!followsContent(v)) continue;
        // After navigation the content has probably moved: ink left where
        // it was would mark whatever scrolled under it, so it hides at the
        // first miss. Only a search that fails while nothing was touched
        // (a page still drawing) is given time.
        const bool navigated = tracking.lastInput > v.refreshInput;
        if (r.found.OK) {
            v.visibility = {};
            v.pose->visible = true;
            // A find moves the navigation reference forward, so only input after it counts as
            // navigation.
            v.refreshInput = tracking.lastInput;
            v.guess = {r.found.DX, r.found.DY};
            const ink::rect& a = r.area;
            const auto aw = static_cast<double>(widthOf(a)), ah = static_cast<double>(heightOf(a));
            // The frame displacement is scaled back to screen pixels. For example, DX 10 with
            // anchor W 400 over an 800-wide area adds 20 px.
            v.pose->offset = {
                (a.Left - v.origin.Left) + v.baseOffset.X +
                    static_cast<double>(r.found.DX) * aw / static_cast<double>(v.anchor->W()),
                (a.Top - v.origin.Top) + v.baseOffset.Y +
                    static_cast<double>(r.found.DY) * ah / static_cast<double>(v.anchor->H())};
            v.pose->clip = clipOf(a, left, top);
        } else {
            if (v.visibility.misses == 0) v.visibility.missingSince = now;
            ++v.visibility.misses;
            // A miss never makes ink visible. After the first miss, ink stays only while
            // kMissToleranceMs have not passed since misses began, and never once navigation has
            // happened.
            v.pose->visible =
                before.visible && !navigated &&
                (v.visibility.misses == 1 || now - v.visibility.missingSince < kMissToleranceMs);
        }
        changed = changed || *v.pose != before;
    }
    if (changed) desk_->fullRepaint();
}

}  // namespace scribolta::tracking
