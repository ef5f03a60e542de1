#pragma once
// Select all, copy, cut and paste of ink on the system clipboard.

#include "inkclip/EditCommands.h"
#include "platform/Ports.h"

namespace scribolta::inkclip {

class DesktopEditCommands final : public EditCommands {
  public:
    explicit DesktopEditCommands(platform::Clipboard& clipboard) : clipboard_(clipboard) {}
    Edited inkEditCommand(EditCommand command, ink::Drawing& drawing, EditDesk& desk) override;

  private:
    Edited copy(ink::Drawing& drawing, EditDesk& desk, bool cut);
    Edited paste(ink::Drawing& drawing, EditDesk& desk);

    platform::Clipboard& clipboard_;
};

}  // namespace scribolta::inkclip
