#pragma once
// What the program's windows need from the window manager, in X terms: the
// frame a manager puts around a window, its input region, the stacking
// order, and the hints that keep a window out of task bars and focus lists.
// Every helper is a no-op without X.

#include <xcb/xcb.h>

#include <vector>

namespace scribolta::platform::qt::xcb {

// The window's ancestor that is a child of the root: the manager's frame,
// or the window itself when nobody framed it. XCB_NONE when it is gone.
xcb_window_t toplevelOf(xcb_window_t window);

// Takes no input anywhere (on) or input wherever the window shows (off).
void setInputPassThrough(xcb_window_t window, bool on);

// Gives the window's frame, when a manager made one, the window's own input
// region. A manager that frames a window keeps a frame of the window's size
// that would otherwise take every click the window lets through.
void copyInputRegionToFrame(xcb_window_t window);

// For a window not yet mapped: kept out of task bars, pagers and focus
// cycles, and never given the keyboard focus.
void keepOutOfLists(xcb_window_t window);

// Whether the X server made the window (asked of the server itself, so any
// error in making it has come back by then).
bool windowExists(xcb_window_t window);

// Children of the root, bottom first.
std::vector<xcb_window_t> stackingOrder();

// Sets WM_TRANSIENT_FOR, which managers read to keep `window` above
// `parent`; they watch the property, so this also works on mapped windows.
void setTransientFor(xcb_window_t window, xcb_window_t parent);

// Structure events (moves, restacking) of a window that is not ours, such as
// a frame, reach this client from now on.
void watchStructure(xcb_window_t window);

}  // namespace scribolta::platform::qt::xcb
