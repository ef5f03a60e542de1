#pragma once
// Other programs' windows as the window manager lists them (EWMH), and the
// wheel passed on to them. Runs on Qt's X connection, on the UI thread.

#include "platform/TrackingPorts.h"

namespace scribolta::platform::qt {

class XcbDesktop final : public DesktopWindows, public WheelForwarder {
  public:
    std::vector<WindowId> stackingTopDown() override;
    WindowId activeWindow() override;
    bool exists(WindowId window) override;
    std::uint32_t windowPID(WindowId window) override;
    std::string windowTitle(WindowId window) override;
    bool shownNormally(WindowId window) override;
    std::optional<Rect> windowRect(WindowId window) override;
    std::optional<Rect> clientArea(WindowId window) override;
    std::uint32_t ownPID() override;
    std::vector<Rect> ownControls() override;

    // Synthetic button events (4 and 5, 6 and 7) sent to the deepest window
    // under the point: the pointer itself stays with the overlay, which
    // would otherwise receive the wheel again.
    void forwardWheel(WindowId topLevel, Point screen, int delta, WheelDirection axis) override;
};

}  // namespace scribolta::platform::qt
