/*
 * Declares the Qt implementation of the Shell port. The desktop's requests arrive through the
 * overrides. The EventHub is held by reference, so it must outlive the shell.
 */
#pragma once
// Tray icon, popup menus, message boxes, opening addresses and the
// desktop's link handlers (xdg-mime).

#include <QObject>
#include <memory>

#include "platform/Ports.h"

class QSystemTrayIcon;

namespace scribolta::platform::qt {

class QtShell final : public Shell {
  public:
    explicit QtShell(EventHub& events);
    ~QtShell() override;

    void addTrayIcon(std::string_view tip) override;
    void removeTrayIcon() override;
    int popupMenu(const std::vector<MenuItem>& items) override;
    void tell(std::string_view title, std::string_view text) override;
    bool openUrl(std::string_view url) override;
    bool ask(std::string_view title, std::string_view text) override;
    Result<std::string> schemeHandler(std::string_view scheme) override;
    Result<void> setSchemeHandler(std::string_view scheme, std::string_view entryName,
                                  std::string_view entryText) override;

  private:
    EventHub& events_;
    // QSystemTrayIcon is only forward-declared here, so the destructor is defined out of line,
    // where the type is complete and unique_ptr can delete it.
    std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace scribolta::platform::qt
