#pragma once
// Selecting, copying, cutting and pasting ink through the system clipboard.
// The shell hands each command the drawing it applies to (the desktop's, or
// the notebook page's while the notebook is shown); the default does nothing.

#include <cstdint>

#include "ink/Drawing.h"

namespace scribolta::inkclip {

// The values are the ids of the drawing hotkeys that run them.
enum class EditCommand : std::uint8_t { SelectAll = 29, Copy = 30, Cut = 31, Paste = 32 };

enum class Edited : bool { No, Yes };

class EditCommands {
  public:
    virtual ~EditCommands() = default;

    // Runs the command on `drawing`; Yes when the drawing or its selection
    // changed and must be shown again.
    virtual Edited inkEditCommand(EditCommand, ink::Drawing& /*drawing*/) { return Edited::No; }
};

}  // namespace scribolta::inkclip
