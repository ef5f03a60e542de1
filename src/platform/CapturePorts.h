#pragma once
// The ports of screen capture and of the save dialog: what saving the screen
// or a notebook page as PNG needs from the windowing system.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Error.h"
#include "platform/Geometry.h"

namespace scribolta::platform {

// Screen pixels as 0xAARRGGBB, rows from the top; the alpha byte is not
// meaningful (the screen is opaque).
struct ScreenPixels {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
};

class ScreenGrabber {
  public:
    virtual ~ScreenGrabber() = default;
    // Closes tooltips and waits until the screen shows what changed just
    // before (a window hidden), so that a capture does not catch it.
    virtual void settle() = 0;
    // The screen as currently displayed, every window and the overlay
    // included, inside `area` (screen pixels).
    virtual Result<ScreenPixels> grab(const Rect& area) = 0;
};

// Which window a dialog belongs to.
enum class DialogOwner : std::uint8_t { Toolbar, Notebook };

struct SaveDialogRequest {
    DialogOwner owner = DialogOwner::Toolbar;
    std::string title;
    std::string defaultName;
    std::string filterName;  // "Immagine PNG (*.png)"
    std::string pattern;     // "*.png"
    std::string defaultSuffix;
};

class SaveDialog {
  public:
    virtual ~SaveDialog() = default;
    // A modal save dialog that asks before replacing a file. The chosen path;
    // empty when the user cancelled.
    virtual Result<std::string> askSavePath(const SaveDialogRequest& request) = 0;
};

}  // namespace scribolta::platform
