#pragma once
// What installing the program for the current user needs from the system:
// where the running executable lies, starting a program, the user's desktop
// folders, and the copy of the program that may be running.

#include <chrono>
#include <string>

#include "base/Error.h"

namespace scribolta::platform {

struct DesktopFolders {
    std::string applications;  // entries of the applications menu
    std::string desktop;       // the desktop folder the file manager shows
    std::string iconTheme;     // the user's "hicolor" icon theme folder
};

class ProgramSetup {
  public:
    virtual ~ProgramSetup() = default;
    // The path of the executable this process runs.
    virtual Result<std::string> executablePath() = 0;
    // Starts a program without arguments in `folder`, without waiting for it.
    virtual Result<void> startProgram(const std::string& path, const std::string& folder) = 0;
    virtual DesktopFolders desktopFolders() = 0;
    // Marks a launcher on the desktop as one the user trusts, where the
    // desktop asks for that before it starts one; nothing where it does not.
    virtual void trustLauncher(const std::string& path) = 0;
    // Asks the running copy to close; false when no copy runs.
    virtual bool askRunningCopyToClose() = 0;
    // Whether a copy of the program still runs (it holds the instance lock).
    virtual bool copyRunning() = 0;
    virtual void pause(std::chrono::milliseconds period) = 0;
};

}  // namespace scribolta::platform
