#include "platform/qt/QtShell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSystemTrayIcon>
#include <filesystem>

#include "base/Files.h"

namespace scribolta::platform::qt {

namespace {

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr int xdgMimeMillis = 10000;

// Runs xdg-mime with the arguments (never through a shell); its output.
Result<std::string> runXdgMime(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral("xdg-mime"), args);
    if (!process.waitForFinished(xdgMimeMillis)) {
        process.kill();
        process.waitForFinished();
        return failure("xdg-mime: " + process.errorString().toStdString());
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QString reason = QString::fromUtf8(process.readAllStandardError()).trimmed();
        if (reason.isEmpty()) reason = QStringLiteral("exit code %1").arg(process.exitCode());
        return failure("xdg-mime: " + reason.toStdString());
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().toStdString();
}

}  // namespace

QtShell::QtShell(EventHub& events) : events_(events) {}

QtShell::~QtShell() = default;

void QtShell::addTrayIcon(std::string_view tip) {
    if (!tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason why) {
                             if (why == QSystemTrayIcon::Trigger)
                                 events_().trayClicked(TrayClick::Left);
                             if (why == QSystemTrayIcon::Context)
                                 events_().trayClicked(TrayClick::Right);
                         });
    }
    tray_->setToolTip(toQString(tip));
    // Without a notification area the icon waits, and appears when a panel
    // that offers one starts. Qt follows the owner of the tray's selection,
    // so the icon also comes back when the notification area restarts.
    tray_->show();
}

void QtShell::removeTrayIcon() {
    tray_.reset();
}

int QtShell::popupMenu(const std::vector<MenuItem>& items) {
    if (items.empty()) return 0;
    QMenu menu;
    for (const MenuItem& item : items) menu.addAction(toQString(item.text))->setData(item.id);
    QAction* chosen = menu.exec(QCursor::pos());
    return chosen ? chosen->data().toInt() : 0;
}

void QtShell::tell(std::string_view title, std::string_view text) {
    QMessageBox box(QMessageBox::Information, toQString(title), toQString(text), QMessageBox::Ok);
    // Above the overlay, which covers every monitor and stays on top.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

bool QtShell::openUrl(std::string_view url) {
    // The address is one argument of its own: no shell ever reads it. A
    // browser named in BROWSER (the first of its list) is the user's
    // choice, and takes the address in place of "%s" or at the end.
    QString browser = qEnvironmentVariable("BROWSER").section(QLatin1Char(':'), 0, 0).trimmed();
    if (browser.isEmpty())
        return QProcess::startDetached(QStringLiteral("xdg-open"), {toQString(url)});
    QStringList words = QProcess::splitCommand(browser);
    if (words.isEmpty()) return false;
    QString program = words.takeFirst();
    bool placed = false;
    for (QString& word : words)
        if (word.contains(QStringLiteral("%s"))) {
            word.replace(QStringLiteral("%s"), toQString(url));
            placed = true;
        }
    if (!placed) words.append(toQString(url));
    return QProcess::startDetached(program, words);
}

bool QtShell::ask(std::string_view title, std::string_view text) {
    QMessageBox box(QMessageBox::Question, toQString(title), toQString(text),
                    QMessageBox::Yes | QMessageBox::No);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The program speaks Italian whatever the system's language.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Sì"));
    box.button(QMessageBox::No)->setText(QStringLiteral("No"));
    return box.exec() == QMessageBox::Yes;
}

Result<std::string> QtShell::schemeHandler(std::string_view scheme) {
    return runXdgMime({QStringLiteral("query"), QStringLiteral("default"),
                       QStringLiteral("x-scheme-handler/") + toQString(scheme)});
}

Result<void> QtShell::setSchemeHandler(std::string_view scheme, std::string_view entryName,
                                       std::string_view entryText) {
    std::string base = userBaseFolder("XDG_DATA_HOME", ".local/share");
    if (base.empty()) return failure(std::string(linkHandlersMissingText));
    std::string folder = base + "/applications";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return failure("mkdir " + folder + ": " + error.message());
    TRY(replaceFile(folder + "/" + std::string(entryName), entryText));
    TRY(runXdgMime({QStringLiteral("default"), toQString(entryName),
                    QStringLiteral("x-scheme-handler/") + toQString(scheme)}));
    return {};
}

}  // namespace scribolta::platform::qt
