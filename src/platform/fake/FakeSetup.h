#pragma once
// Installing on the in-memory platform: a chosen executable path, started
// programs recorded, folders chosen by the test, and a running copy that
// closes after a given number of looks.

#include <string>
#include <vector>

#include "platform/SetupPorts.h"

namespace scribolta::platform::fake {

class FakeProgramSetup final : public ProgramSetup {
  public:
    Result<std::string> executablePath() override;
    Result<void> startProgram(const std::string& path, const std::string& folder) override;
    DesktopFolders desktopFolders() override { return folders; }
    void trustLauncher(const std::string& path) override { trusted.push_back(path); }
    bool askRunningCopyToClose() override;
    bool copyRunning() override;
    void pause(std::chrono::milliseconds period) override { paused.push_back(period); }

    std::string executable;  // empty: the path cannot be found
    DesktopFolders folders;
    bool refuseStart = false;
    // A running copy, and how many looks it takes to close once asked
    // (negative: it never closes).
    bool running = false;
    int looksToClose = 0;

    // What happened, in order: "close", "start <path> in <folder>".
    std::vector<std::string> log;
    std::vector<std::string> trusted;
    std::vector<std::chrono::milliseconds> paused;

  private:
    bool asked_ = false;
};

}  // namespace scribolta::platform::fake
