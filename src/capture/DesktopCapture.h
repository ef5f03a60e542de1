#pragma once
// Saving the screen with its ink as PNG: capture first, then the dialog,
// then the file; the ink that was saved is cleared afterwards as one undo
// step. Whatever happens, the tool and the toolbar come back once, before
// any message.

#include "base/Clock.h"
#include "capture/ScreenCapture.h"
#include "platform/CapturePorts.h"
#include "platform/Ports.h"

namespace scribolta::capture {

inline constexpr std::string_view kMessageTitle = "ScriboltaBeta";

class DesktopCapture final : public ScreenCapture {
  public:
    DesktopCapture(platform::Screens& screens, platform::ScreenGrabber& grabber,
                   platform::SaveDialog& dialog, platform::Shell& shell, const Clock& clock)
        : screens_(screens), grabber_(grabber), dialog_(dialog), shell_(shell), clock_(clock) {}

    void saveScreenPNG(SaveSteps& steps) override;

  private:
    platform::Screens& screens_;
    platform::ScreenGrabber& grabber_;
    platform::SaveDialog& dialog_;
    platform::Shell& shell_;
    const Clock& clock_;
    bool running_ = false;
};

}  // namespace scribolta::capture
