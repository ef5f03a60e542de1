#pragma once
// The port of the notebook's window: a top-level tool window with push
// buttons at fixed pixel positions and a client area that the notebook
// paints itself.

#include <string>
#include <string_view>

#include "platform/Geometry.h"
#include "platform/Painter.h"

namespace scribolta::platform {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// What the window tells the notebook, on the UI thread.
class NotebookEvents {
  public:
    virtual ~NotebookEvents() = default;
    virtual void notebookButton(int /*id*/) {}
    virtual void notebookMouseDown(Point) {}
    virtual void notebookMouseMove(Point, bool /*leftDown*/) {}
    virtual void notebookMouseUp(Point) {}
    // The mouse capture ended without a release of the button.
    virtual void notebookCaptureLost() {}
    // The user asked to close the window; it stays until hide().
    virtual void notebookCloseRequested() {}
    virtual void paintNotebook(Painter&, Size /*client*/) {}
};

class NotebookWindow {
  public:
    virtual ~NotebookWindow() = default;
    // False when the window cannot be made.
    virtual bool create(const Rect& screenRect, std::string_view title, NotebookEvents& events) = 0;
    virtual bool exists() const = 0;
    virtual void addButton(int id, std::string_view label, const Rect& clientRect) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void bringToFront() = 0;
    virtual void setTitle(std::string_view title) = 0;
    virtual Size clientSize() const = 0;
    // Where the client area's top-left corner is on the screen.
    virtual Point clientOrigin() const = 0;
    // Paints the client area again soon (paintNotebook).
    virtual void invalidate() = 0;
    virtual void setEnabled(bool on) = 0;
    // Mouse events go to the window until releaseMouse(), even outside it.
    virtual void captureMouse() = 0;
    virtual void releaseMouse() = 0;
};

}  // namespace scribolta::platform
