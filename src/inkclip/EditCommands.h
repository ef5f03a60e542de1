#pragma once
// Selecting, copying, cutting and pasting ink through the system clipboard.
// The shell hands each command the drawing it applies to (the desktop's, or
// the notebook page's while the notebook is shown) and the steps it lends
// through `EditDesk`; the default does nothing.

#include <cstdint>
#include <string_view>

#include "ink/Drawing.h"

namespace scribolta::inkclip {

// The values are the ids of the drawing hotkeys that run them.
enum class EditCommand : std::uint8_t { SelectAll = 29, Copy = 30, Cut = 31, Paste = 32 };

enum class Edited : bool { No, Yes };

// What the commands need from the desktop.
class EditDesk {
  public:
    virtual ~EditDesk() = default;
    // Why a command stopped, in the toolbar's status.
    virtual void showStatus(std::string_view text) = 0;
    // Where a paste goes: the mouse pointer in the coordinates of the
    // drawing edited.
    virtual ink::Point pastePoint() = 0;
    // The palette colour of pasted text.
    virtual ink::InkColor paletteColor() const = 0;
    // May bind a pasted stroke to the window under it (desktop only).
    virtual void attachPasted(ink::Stroke& stroke) = 0;
};

class EditCommands {
  public:
    virtual ~EditCommands() = default;

    // Runs the command on `drawing`; Yes when the drawing or its selection
    // changed and must be shown again.
    virtual Edited inkEditCommand(EditCommand, ink::Drawing& /*drawing*/, EditDesk&) {
        return Edited::No;
    }
};

}  // namespace scribolta::inkclip
