/*
 * Installs the program for the current user and removes it again. `install` and `uninstall` both
 * start with `places`, which finds the running executable, refuses copies under the package
 * manager's part of /usr and finds the user data folder. Install then copies the executable,
 * writes the icons and then the launchers, and stops at the first failing step with a single
 * message from `tell`. `closeRunning` comes before the executable is overwritten or unlinked, so
 * that a running copy can close first. Uninstall deletes only the files install names, and removes
 * folders only when `rmdir` finds them empty.
 */
#include "shell/Install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "base/Files.h"
#include "shell/Application.h"
#include "shell/DesktopEntry.h"
#include "shell/ProgramIcons.h"

namespace scribolta::shell {

namespace {

using namespace std::chrono_literals;

// `closeRunning` and `writeProgram` share these values: 30 tries 100 ms apart, so each waits about
// 3 s at most.
constexpr int kAttempts = 30;
constexpr auto kAttemptPause = 100ms;
// Far beyond the program's size, so that a wrong path cannot fill memory.
constexpr std::size_t kMaxProgramBytes = std::size_t{1} << 30;
// The icon size the launchers show.
constexpr int kLauncherIconSize = 256;

// Shown once the launchers exist, before the installed copy is started.
constexpr std::string_view kInstalled =
    "Installazione completata. Trovi Scribolta sul Desktop e nel menu delle applicazioni.\n\n"
    "Per tenerlo sulla barra delle applicazioni: aprilo, cerca Scribolta nel menu delle "
    "applicazioni, clic destro e scegli Aggiungi alla barra delle applicazioni.\n\n"
    "Quando lo nascondi, resta nell’area vicino all’orologio (anche sotto la freccia delle "
    "icone nascoste).";
// Each of these prefixes is followed by the error text of the step that failed.
constexpr std::string_view kInstallFailed = "Installazione non riuscita: ";
constexpr std::string_view kIconFailed = "Icona non installata: ";
// `install` adds the installed program's path after this text, so the user can still open the copy
// without a launcher.
constexpr std::string_view kLaunchersFailed =
    "Programma copiato, ma collegamenti non creati. Apri ";
constexpr std::string_view kStartFailed = "Avvio non riuscito: ";
// Shown when `uninstall` runs from the installed copy, which cannot delete itself.
constexpr std::string_view kUninstallFromInstalled =
    "Per rimuovere Scribolta usa scribolta --uninstall dalla cartella ZIP estratta, non "
    "dall’installazione.";
constexpr std::string_view kCloseAndRetry = "Chiudi Scribolta e riprova: ";
constexpr std::string_view kRemoved =
    "Scribolta rimosso. Puoi cancellare anche la cartella ZIP estratta.";
constexpr std::string_view kPackagedInstall =
    "Scribolta è già installato come pacchetto: lo trovi nel menu delle applicazioni.";
constexpr std::string_view kPackagedUninstall =
    "Scribolta è installato come pacchetto: per rimuoverlo usa il gestore dei pacchetti "
    "(sudo apt remove scribolta).";

// The package manager owns /usr outside /usr/local: a copy of ours made
// from there would outlive the package or fight with it.
bool fromPackage(const std::string& executable) {
    // For example "/usr/bin/scribolta" is packaged, while "/usr/local/bin/scribolta" and any path
    // outside /usr are not.
    return executable.starts_with("/usr/") && !executable.starts_with("/usr/local/");
}

// Links, "..", or another spelling of the same path all lead to one file.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // A missing path makes `equivalent` report an error, so before the first install the target
    // never counts as the running program.
    return std::filesystem::equivalent(a, b, error) && !error;
}

Result<void> makeFolder(const std::string& path) {
    std::error_code error;
    // `create_directories` also creates missing parents, and a folder that already exists is no
    // error.
    std::filesystem::create_directories(path, error);
    if (error) return fileError("mkdir", path, error.value());
    return {};
}

std::string themeIconPath(const platform::DesktopFolders& where, int size) {
    // For size 256 this gives the theme folder followed by "/256x256/apps/scribolta.png".
    const std::string side = std::to_string(size);
    return where.iconTheme + "/" + side + "x" + side + "/apps/" + std::string(kThemeIconName);
}

std::string launcherPath(const std::string& folder) {
    return folder + "/" + std::string(kLauncherFile);
}

}  // namespace

std::string installedIconPath(const std::string& userFolder, int size) {
    // With user folder F and size 256 this gives "F/icons/scribolta-256.png".
    return userFolder + "/" + std::string(kIconFolder) + "/scribolta-" + std::to_string(size) +
           ".png";
}

void Installer::tell(std::string_view text) {
    shell_.tell(kMessageTitle, text);
}

void Installer::closeRunning() {
    // When `askRunningCopyToClose` returns false nothing is waited for. Otherwise the loop stops
    // as soon as no copy runs, and after 30 pauses it returns without reporting.
    if (!setup_.askRunningCopyToClose()) return;
    for (int look = 0; look < kAttempts; ++look) {
        setup_.pause(kAttemptPause);
        if (!setup_.copyRunning()) return;
    }
}

Result<void> Installer::writeProgram(const std::string& target,
                                     std::span<const std::uint8_t> bytes) {
    Result<void> written;
    // Each attempt rewrites the whole file and then limits it to the owner (mode 0700). A failed
    // write or chmod is retried, 30 attempts with 29 pauses of 100 ms, and the last error is
    // returned.
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        written = replaceFile(target, bytes);
        if (written && ::chmod(target.c_str(), 0700) != 0)
            written = fileError("chmod", target, errno);
        if (written) return {};
        // The old copy may still be closing.
        if (attempt < kAttempts) setup_.pause(kAttemptPause);
    }
    return written;
}

Result<void> Installer::writeIcons(const std::string& userFolder,
                                   const platform::DesktopFolders& where) {
    // The first failing file stops the loop, so the icons of later sizes are left unwritten.
    TRY(ensurePrivateDir(userFolder + "/" + std::string(kIconFolder)));
    for (const ProgramIcon& icon : programIcons()) {
        TRY(replaceFile(installedIconPath(userFolder, icon.size), icon.png));
        // By name too, for the panels and docks that look icons up in the
        // theme rather than in the launcher.
        const std::string themed = themeIconPath(where, icon.size);
        // This creates folders such as ".../256x256/apps" in the theme when they do not exist yet.
        TRY(makeFolder(std::filesystem::path(themed).parent_path().string()));
        TRY(replaceFile(themed, icon.png));
    }
    return {};
}

Result<void> Installer::writeLaunchers(const std::string& target, const std::string& userFolder,
                                       const platform::DesktopFolders& where) {
    // Exec names the installed copy, not the running one. The Icon must be a size that
    // `programIcons` writes, or it names a file `writeIcons` never wrote.
    const std::string entry =
        launcherEntry({target, installedIconPath(userFolder, kLauncherIconSize), userFolder});
    TRY(makeFolder(where.applications));
    TRY(replaceFile(launcherPath(where.applications), entry));
    TRY(makeFolder(where.desktop));
    const std::string onDesktop = launcherPath(where.desktop);
    TRY(replaceFile(onDesktop, entry));
    // File managers start a launcher on the desktop only when it may be run.
    if (::chmod(onDesktop.c_str(), 0700) != 0) return fileError("chmod", onDesktop, errno);
    // This runs only after the chmod succeeds. Its result is not checked and cannot fail the
    // install.
    setup_.trustLauncher(onDesktop);
    return {};
}

std::optional<Installer::Places> Installer::places(std::string_view packaged,
                                                   std::string_view noFolder) {
    // Checks run in order, the executable's path first, then the package location, then the user
    // folder, and the first failure is the one reported.
    auto self = setup_.executablePath();
    if (!self) {
        tell(self.error().text());
        return std::nullopt;
    }
    if (fromPackage(*self)) {
        tell(packaged);
        return std::nullopt;
    }
    auto folder = userDir();
    if (!folder) {
        tell(std::string(noFolder) + folder.error().text());
        return std::nullopt;
    }
    // For example user folder F gives target "F/scribolta".
    std::string target = *folder + "/" + std::string(kInstalledProgram);
    return Places{std::move(*self), std::move(*folder), std::move(target)};
}

void Installer::install() {
    auto found = places(kPackagedInstall, kInstallFailed);
    if (!found) return;
    const auto& [self, folder, target] = *found;

    // When the installed copy itself runs the install, copying is skipped, but icons and launchers
    // are still rewritten.
    if (!sameFile(self, target)) {
        closeRunning();
        // The whole executable is read before anything is written, so a failed read leaves an
        // existing installed copy in place.
        auto bytes = readFile(self, kMaxProgramBytes);
        if (!bytes) return tell(bytes.error().text());
        // The user folder must exist before `writeProgram` places the target in it.
        if (auto made = ensureUserDir(); !made)
            return tell(std::string(kInstallFailed) + made.error().text());
        if (auto written = writeProgram(target, *bytes); !written)
            return tell(std::string(kInstallFailed) + written.error().text());
    }

    const platform::DesktopFolders where = setup_.desktopFolders();
    if (auto icons = writeIcons(folder, where); !icons)
        return tell(std::string(kIconFailed) + icons.error().text());
    if (auto launchers = writeLaunchers(target, folder, where); !launchers)
        return tell(std::string(kLaunchersFailed) + target + "\n" + launchers.error().text());
    tell(kInstalled);
    // Starts the installed copy in the user folder. A failure is reported, but the files written
    // stay.
    if (auto started = setup_.startProgram(target, folder); !started)
        tell(std::string(kStartFailed) + started.error().text());
}

void Installer::removeIcons(const std::string& userFolder, const platform::DesktopFolders& where) {
    // Errors are ignored here. Because `rmdir` fails on a folder that still holds other files, a
    // theme size folder and its parent go only when our icon was the last thing in them.
    for (const ProgramIcon& icon : programIcons()) {
        ::unlink(installedIconPath(userFolder, icon.size).c_str());
        // The theme's folders of one size go too when only ours was in them.
        std::filesystem::path themed = themeIconPath(where, icon.size);
        ::unlink(themed.c_str());
        ::rmdir(themed.parent_path().c_str());
        ::rmdir(themed.parent_path().parent_path().c_str());
    }
    ::rmdir((userFolder + "/" + std::string(kIconFolder)).c_str());
}

void Installer::uninstall() {
    auto found = places(kPackagedUninstall, kCloseAndRetry);
    if (!found) return;
    const auto& [self, folder, target] = *found;

    // Any running copy is asked to close before the executable is unlinked. ENOENT is accepted, so
    // a repeated uninstall still removes the remaining files.
    closeRunning();
    if (sameFile(self, target)) return tell(kUninstallFromInstalled);
    if (::unlink(target.c_str()) != 0 && errno != ENOENT)
        return tell(std::string(kCloseAndRetry) +
                    fileError("unlink", target, errno).error().text());

    // The settings, icons and launchers go next. The final `rmdir` fails, leaving the folder in
    // place, while other files remain in it.
    const platform::DesktopFolders where = setup_.desktopFolders();
    ::unlink((folder + "/settings.json").c_str());
    removeIcons(folder, where);
    ::unlink(launcherPath(where.applications).c_str());
    ::unlink(launcherPath(where.desktop).c_str());
    // The notebook, the session files and the projects stay, and keep it.
    ::rmdir(folder.c_str());
    // Also shown when some of these removals failed, since their results are ignored.
    tell(kRemoved);
}

}  // namespace scribolta::shell
