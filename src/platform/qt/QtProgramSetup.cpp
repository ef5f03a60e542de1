/*
 * Provides the Linux side of program setup: finding the executable through /proc/self/exe,
 * starting a program detached with its standard streams on the null device, building the
 * applications, desktop and icon folders under the user's XDG data folder, and marking a launcher
 * trusted through gio. Short outside tools run through toolOutput, which yields an empty string on
 * failure, so callers fall back or ignore the result. The running copy is reached through the
 * shared QtInstance for the quit message and through the instance lock to tell whether it still
 * runs.
 */
#include "platform/qt/QtProgramSetup.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>
#include <thread>

#include "base/Files.h"
#include "platform/qt/QtInstance.h"

namespace scribolta::platform::qt {

namespace {

// Used both for the tool's run and for the wait after killing it, so a hung tool holds the caller
// for about six seconds at most.
constexpr int kToolTimeoutMs = 3000;

// The standard output of a short tool, trimmed; empty when it fails.
QString toolOutput(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(kToolTimeoutMs);
        return {};
    }
    // Trimming drops the newline the tool ends its answer with.
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// xdg-user-dir answers the home folder itself for a desktop that was never
// configured; launchers do not belong there.
std::string desktopFolder() {
    const QString home = QDir::homePath();
    QString folder = toolOutput(QStringLiteral("xdg-user-dir"), {QStringLiteral("DESKTOP")});
    // A relative answer, no answer, or the home folder itself all fall back: with home /home/u and
    // answer /home/u, the folder becomes /home/u/Desktop.
    if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/')) || QDir(folder) == QDir(home))
        folder = home + QStringLiteral("/Desktop");
    return folder.toStdString();
}

}  // namespace

Result<std::string> QtProgramSetup::executablePath() {
    std::error_code error;
    // The error_code overload reports failure through error instead of throwing.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fileError("readlink", "/proc/self/exe", error.value());
    return path.string();
}

Result<void> QtProgramSetup::startProgram(const std::string& path, const std::string& folder) {
    QProcess process;
    process.setProgram(QString::fromStdString(path));
    process.setWorkingDirectory(QString::fromStdString(folder));
    // With all three streams on the null device, the detached program neither reads from nor
    // writes to the installer's terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) return failure(path + ": " + process.errorString().toStdString());
    return {};
}

DesktopFolders QtProgramSetup::desktopFolders() {
    const std::string data = userBaseFolder("XDG_DATA_HOME", ".local/share");
    // Without a user data folder a default DesktopFolders is returned rather than paths built on
    // an empty base.
    if (data.empty()) return {};
    return {data + "/applications", desktopFolder(), data + "/icons/hicolor"};
}

void QtProgramSetup::trustLauncher(const std::string& path) {
    // GNOME's desktop starts a launcher only once it is marked trusted;
    // elsewhere gio is missing or the mark is ignored.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty()) return;
    (void)toolOutput(gio, {QStringLiteral("set"), QString::fromStdString(path),
                           QStringLiteral("metadata::trusted"), QStringLiteral("true")});
}

bool QtProgramSetup::askRunningCopyToClose() {
    return instance_.sendToRunning("quit");
}

bool QtProgramSetup::copyRunning() {
    return QtInstance::lockHeldElsewhere();
}

void QtProgramSetup::pause(std::chrono::milliseconds period) {
    std::this_thread::sleep_for(period);
}

}  // namespace scribolta::platform::qt
