#pragma once
// Installing the program for the current user without an installer, and
// removing it again: the executable copied into the user data folder, its
// icons, and launchers in the applications menu and on the desktop. Both
// report to the user with a message box and never fail otherwise.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "platform/Ports.h"
#include "platform/SetupPorts.h"

namespace scribolta::shell {

// Names of what installing writes.
inline constexpr std::string_view kInstalledProgram = "scribolta";
inline constexpr std::string_view kIconFolder = "icons";
inline constexpr std::string_view kLauncherFile = "ScriboltaBeta.desktop";
inline constexpr std::string_view kThemeIconName = "scribolta.png";

// The installed icon of one size, inside the user data folder.
std::string installedIconPath(const std::string& userFolder, int size);

class Installer {
  public:
    Installer(platform::Shell& shell, platform::ProgramSetup& setup)
        : shell_(shell), setup_(setup) {}

    void install();
    void uninstall();
    // Asks a running copy to close and waits about 3 s at most for it.
    void closeRunning();

  private:
    struct Places {
        std::string self;    // the running executable
        std::string folder;  // the user data folder
        std::string target;  // the installed copy
    };
    // None, once the user has been told why: the program's path is unknown,
    // the package manager installed it (`packaged` says so), or there is no
    // user data folder (`noFolder` and the reason).
    std::optional<Places> places(std::string_view packaged, std::string_view noFolder);
    Result<void> writeProgram(const std::string& target, std::span<const std::uint8_t> bytes);
    Result<void> writeIcons(const std::string& userFolder, const platform::DesktopFolders& where);
    Result<void> writeLaunchers(const std::string& target, const std::string& userFolder,
                                const platform::DesktopFolders& where);
    void removeIcons(const std::string& userFolder, const platform::DesktopFolders& where);
    void tell(std::string_view text);

    platform::Shell& shell_;
    platform::ProgramSetup& setup_;
};

}  // namespace scribolta::shell
