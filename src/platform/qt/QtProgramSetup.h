#pragma once
// Installing on Linux: the executable from /proc, programs started
// detached, the XDG folders of the user, and the running copy reached
// through the instance lock and socket.

#include "platform/SetupPorts.h"

namespace scribolta::platform::qt {

class QtInstance;

class QtProgramSetup final : public ProgramSetup {
  public:
    explicit QtProgramSetup(QtInstance& instance) : instance_(instance) {}

    Result<std::string> executablePath() override;
    Result<void> startProgram(const std::string& path, const std::string& folder) override;
    DesktopFolders desktopFolders() override;
    void trustLauncher(const std::string& path) override;
    bool askRunningCopyToClose() override;
    bool copyRunning() override;
    void pause(std::chrono::milliseconds period) override;

  private:
    QtInstance& instance_;
};

}  // namespace scribolta::platform::qt
