#pragma once
// The ports of content tracking: what following other programs' windows
// needs from the windowing system. The window queries and the wheel are
// called on the UI thread; the input watch delivers its events there too.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/CapturePorts.h"
#include "platform/Geometry.h"
#include "platform/Ports.h"

namespace scribolta::platform {

// A top-level window of any program; 0 is none.
using WindowId = std::uint64_t;

class DesktopWindows {
  public:
    virtual ~DesktopWindows() = default;
    // Every top-level window, the topmost first.
    virtual std::vector<WindowId> stackingTopDown() = 0;
    // The window that has the keyboard focus, or 0.
    virtual WindowId activeWindow() = 0;
    virtual bool exists(WindowId window) = 0;
    // 0 when the window does not tell.
    virtual std::uint32_t windowPID(WindowId window) = 0;
    virtual std::string windowTitle(WindowId window) = 0;
    // Mapped and not minimised.
    virtual bool shownNormally(WindowId window) = 0;
    // The whole window with its frame, screen pixels.
    virtual std::optional<Rect> windowRect(WindowId window) = 0;
    // The area the program draws into, screen pixels.
    virtual std::optional<Rect> clientArea(WindowId window) = 0;
    virtual std::uint32_t ownPID() = 0;
    // This program's visible windows other than the ink overlay (toolbar,
    // its tooltips, notebook, note editor), screen pixels: a capture shows
    // them over the content.
    virtual std::vector<Rect> ownControls() = 0;
};

// Desktop-wide input seen whatever program receives it, delivered on the UI
// thread. The input itself always reaches its program.
class InputWatchEvents {
  public:
    virtual ~InputWatchEvents() = default;
    virtual void buttonReleased(Point /*screen*/) {}
    virtual void wheelTurned(Point /*screen*/) {}
    // Page Up, Page Down, End, Home or an arrow key.
    virtual void navigationKey() {}
    // Print Screen, or Super+Shift+S; `clipboardSequence` as it was then.
    virtual void screenshotKey(std::uint32_t /*clipboardSequence*/) {}
    virtual void clipboardChanged() {}
};

class InputWatch {
  public:
    virtual ~InputWatch() = default;
    virtual void install(InputWatchEvents& events) = 0;
    virtual void remove() = 0;
    // Grows by one each time the clipboard changes hands.
    virtual std::uint32_t clipboardSequence() = 0;
    virtual bool clipboardHasImage() = 0;
};

enum class WheelDirection : bool { Vertical, Horizontal };

class WheelForwarder {
  public:
    virtual ~WheelForwarder() = default;
    // Turns the wheel for the deepest window of `topLevel` under `screen`;
    // `delta` in steps of 120, positive away from the user (or right).
    virtual void forwardWheel(WindowId topLevel, Point screen, int delta, WheelDirection axis) = 0;
};

struct TrackingPorts {
    DesktopWindows& windows;
    ScreenGrabber& grabber;
    InputWatch& input;
    WheelForwarder& wheel;
    UiLoop& loop;
};

}  // namespace scribolta::platform
