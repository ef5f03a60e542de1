#pragma once
// Keeps the program's own windows (the toolbar, and the editor and notebook
// when they exist) above the ink overlay, which covers every monitor and
// would otherwise take their clicks.
//
// Each of them is made transient for the overlay: window managers keep a
// transient above its parent, also when they raise the parent on a click of
// their own. Without a manager the stack raises them itself, whenever the
// overlay is raised by the program or restacked by anyone else.

#include <QPointer>
#include <QWidget>
#include <vector>

namespace scribolta::platform::qt {

class WindowStack {
  public:
    // The overlay, again after its native window was made anew.
    void setOverlay(QWidget* overlay);
    void keepAbove(QWidget* window);
    void forget(QWidget* window);

    // The overlay to the top, then every window kept above it.
    void raise();
    // The overlay was restacked by someone: puts back above it whatever of
    // ours ended below it.
    void overlayRestacked();
    // Repaints the overlay over a screen area one of our windows left.
    // xcompmgr at times misses the damage of a window that shrinks and
    // keeps showing the old picture there; fresh damage of the overlay
    // makes it paint the area again.
    void repaintOverlay(const QRect& screenArea);

  private:
    void makeTransient(QWidget* window);

    QPointer<QWidget> overlay_;
    std::vector<QPointer<QWidget>> above_;
};

}  // namespace scribolta::platform::qt
