/*
 * Tracks the overlay and the windows kept above it through QPointers, so a deleted widget reads as
 * null and is skipped. Transience is applied when a window is added, and again to every listed
 * window when the overlay is set. raise() and overlayRestacked() put the order back by hand,
 * tooltips last.
 */
#include "platform/qt/WindowStack.h"

#include <QApplication>
#include <QWindow>
#include <algorithm>

#include "platform/qt/XcbSupport.h"
#include "platform/qt/XcbWindowManager.h"

namespace scribolta::platform::qt {

namespace {

xcb_window_t nativeOf(QWidget* w) {
    return static_cast<xcb_window_t>(w->winId());
}

// Tooltips are shown above everything when they appear; the overlay raised
// later must not cover one that is still shown.
std::vector<QWidget*> shownTooltips() {
    std::vector<QWidget*> tips;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::ToolTip && w->isVisible()) tips.push_back(w);
    return tips;
}

}  // namespace

void WindowStack::setOverlay(QWidget* overlay) {
    overlay_ = overlay;
    for (auto& w : above_)
        if (w) makeTransient(w);
}

void WindowStack::keepAbove(QWidget* window) {
    if (!window) return;
    // A window added twice stays listed once, but is made transient again.
    if (std::find(above_.begin(), above_.end(), window) == above_.end())
        above_.emplace_back(window);
    makeTransient(window);
}

void WindowStack::forget(QWidget* window) {
    // Also drops entries whose widget is already gone.
    std::erase_if(above_, [&](const QPointer<QWidget>& w) { return !w || w == window; });
}

void WindowStack::makeTransient(QWidget* window) {
    // Without the overlay or a native window nothing is linked; the window stays listed, so a
    // later setOverlay links it.
    if (!overlay_ || !overlay_->windowHandle() || !window->windowHandle()) return;
    // Qt writes the property when it maps the window; a window already
    // mapped gets it at once, for a manager that watches it.
    window->windowHandle()->setTransientParent(overlay_->windowHandle());
    if (window->isVisible()) xcb::setTransientFor(nativeOf(window), nativeOf(overlay_));
}

void WindowStack::raise() {
    if (overlay_) overlay_->raise();
    for (auto& w : above_)
        if (w && w->isVisible()) w->raise();
    // Raised last, the shown tooltips end above the overlay and the kept windows.
    for (QWidget* tip : shownTooltips()) tip->raise();
}

void WindowStack::overlayRestacked() {
    if (!overlay_ || !overlay_->isVisible()) return;
    auto order = xcb::stackingOrder();
    auto placeOf = [&](QWidget* w) {
        auto it = std::find(order.begin(), order.end(), xcb::toplevelOf(nativeOf(w)));
        // A smaller index means lower in the stack; a window not in the list gets order.size(), so
        // it is never raised.
        return it - order.begin();
    };
    auto overlayPlace = placeOf(overlay_);
    if (overlayPlace == static_cast<std::ptrdiff_t>(order.size())) return;
    for (auto& w : above_)
        if (w && w->isVisible() && placeOf(w) < overlayPlace) w->raise();
    for (QWidget* tip : shownTooltips())
        if (placeOf(tip) < overlayPlace) tip->raise();
}

void WindowStack::repaintOverlay(const QRect& screenArea) {
    if (!overlay_ || !overlay_->isVisible()) return;
    // Only the corner is mapped from screen to overlay coordinates: an area at (500,300) over an
    // overlay at (100,0) repaints from (400,300).
    overlay_->update(QRect(overlay_->mapFromGlobal(screenArea.topLeft()), screenArea.size()));
}

}  // namespace scribolta::platform::qt
