#pragma once
// The X11 CLIPBOARD selection. Writing hands Qt all formats at once, and Qt
// answers other programs' requests; reading asks another owner on a
// connection of its own with a deadline, and takes our own content as it is.

#include "platform/Ports.h"

namespace scribolta::platform::qt {

class QtClipboard final : public Clipboard {
  public:
    Result<void> write(std::vector<ClipboardItem> items) override;
    Result<std::optional<ClipboardItem>> read(std::span<const std::string_view> formats) override;
};

}  // namespace scribolta::platform::qt
