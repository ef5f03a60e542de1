#pragma once
// The real desktop: every port on Qt 6 Widgets and xcb. One object per
// process; it owns the QApplication, so it must be made on the thread that
// will run the UI loop, before any other Qt object. This header includes no
// Qt so that the executable's entry stays toolkit-free.

#include <memory>
#include <string_view>

#include "platform/CapturePorts.h"
#include "platform/NotebookWindow.h"
#include "platform/Ports.h"
#include "platform/SharedViewPorts.h"
#include "platform/TrackingPorts.h"

namespace scribolta::platform::qt {

// Whether the X display named by $DISPLAY can be used; when not, the reason
// in the user's words.
Result<void> checkDisplay();

// Sends a message to the copy of the program that runs already, without a
// display or any window: the instance socket needs none. False when no copy
// listens.
bool messageRunningCopy(int& argc, char** argv, std::string_view message);

class QtPlatform {
  public:
    // argc and argv must outlive the object (Qt keeps references to them).
    QtPlatform(int& argc, char** argv);
    ~QtPlatform();
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    Platform& ports();
    EventHub& events();
    // The ports of the capture and notebook features.
    ScreenGrabber& screenGrabber();
    SaveDialog& saveDialog();
    NotebookWindow& notebookWindow();
    // The avatars strip and hover tooltip of a hosted session.
    AvatarStrip& avatarStrip();
    HoverTip& hoverTip();
    // The ports of content tracking.
    TrackingPorts trackingPorts();

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace scribolta::platform::qt
