#pragma once
// Saving the screen with its ink as a PNG image. Saving takes over the
// desktop for a moment (it ends the stroke in progress, returns to the
// mouse, hides the toolbar and clears the saved ink afterwards), so the
// shell lends it those steps through `SaveSteps`; the default saves nothing.

#include <cstdint>
#include <string_view>

namespace scribolta::capture {

// What a save needs from the desktop, in the order it uses them.
class SaveSteps {
  public:
    virtual ~SaveSteps() = default;
    virtual void beginSaving() = 0;  // commands and hotkeys are ignored from here on
    virtual void commitCurrentStroke() = 0;
    virtual void returnToMouse() = 0;
    virtual void hideToolbar() = 0;
    virtual void clearVisibleInk() = 0;  // one undo step
    virtual void endSaving() = 0;        // restores what beginSaving changed, once
    virtual void showStatus(std::string_view text) = 0;
};

class ScreenCapture {
  public:
    virtual ~ScreenCapture() = default;
    virtual void saveScreenPNG(SaveSteps&) {}
};

}  // namespace scribolta::capture
