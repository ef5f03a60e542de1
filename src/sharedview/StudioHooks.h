#pragma once
// The studio's two desktop services: a screenshot of the desktop with the
// texts of its notes, and an image on the clipboard. Both run on the UI
// thread; the studio's requests reach them through the job queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/Error.h"
#include "collab/Records.h"
#include "collab/Session.h"
#include "ink/Drawing.h"
#include "platform/CapturePorts.h"
#include "platform/Ports.h"
#include "sharedview/SharedDesk.h"
#include "studio/App.h"

namespace scribolta::sharedview {

inline constexpr std::string_view studioImageRefusedText = "Immagine non valida o troppo grande";
inline constexpr std::int64_t studioImageMaxPixels = 40'000'000;

// The ports the services use, lent by the program at start.
struct StudioPorts {
    platform::Screens& screens;
    platform::ScreenGrabber& grabber;
    platform::ToolbarWindow& toolbar;
    platform::Clipboard& clipboard;
};

// What the screenshot reads from the desktop at the moment it runs.
struct StudioScene {
    SharedDesk* desk = nullptr;               // none before the shell lends it
    std::shared_ptr<collab::Session> hosted;  // none unless this PC presents
};

// The screenshot's text: the overlay's text notes when the notebook is shown
// or no session is presented, else the session's text marks as
// "author: text"; one a line, empty ones left out.
std::string studioCaptureText(const ink::Drawing* drawing, bool notebookShown,
                              const collab::State* hosted);

// copyStudioImage: a PNG or JPEG of at most 40 million pixels, put on the
// clipboard as PNG.
Result<void> copyStudioImage(platform::Clipboard& clipboard, std::span<const std::uint8_t> bytes);

// The capture job: ends the stroke in progress, hides the toolbar while the
// screen is taken, shows it again and gathers the notes' texts.
std::function<Result<studio::CaptureShot>()> studioCaptureJob(StudioPorts ports,
                                                              std::function<StudioScene()> scene);

}  // namespace scribolta::sharedview
