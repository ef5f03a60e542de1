#include "platform/qt/QtCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QStandardPaths>
#include <QThread>
#include <QToolTip>

#include "platform/qt/QtNotebookWindow.h"
#include "platform/qt/XcbScreenGrab.h"
#include "platform/qt/XcbSupport.h"

namespace scribolta::platform::qt {

namespace {

// How long a compositor (or, without one, the windows below) gets to paint
// the screen again after a window was hidden: a few frames.
constexpr int kSettleMs = 120;

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The folder a save dialog opens in: the user's pictures, else home.
QString startFolder() {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
}

}  // namespace

QtScreenGrabber::QtScreenGrabber() = default;
QtScreenGrabber::~QtScreenGrabber() = default;

void QtScreenGrabber::settle() {
    QToolTip::hideText();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (xcb_connection_t* c = xcb::connection()) {
        // A round trip: the server has handled the unmap once it answers.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kSettleMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(10);
    }
}

Result<ScreenPixels> QtScreenGrabber::grab(const Rect& area) {
    xcb_connection_t* c = xcb::connection();
    if (!c) return failure("schermo non disponibile");
    if (!shm_) shm_ = std::make_unique<ShmGrabber>(c, xcb::rootWindow());
    if (auto viaShm = shm_->grab(area)) return std::move(*viaShm);
    return grabWithGetImage(c, xcb::rootWindow(), area);
}

Result<std::string> QtSaveDialog::askSavePath(const SaveDialogRequest& request) {
    QWidget* owner = request.owner == DialogOwner::Notebook ? notebook_.widget() : nullptr;
    QFileDialog dialog(owner, toQString(request.title), startFolder(),
                       toQString(request.filterName));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(toQString(request.defaultSuffix));
    dialog.selectFile(toQString(request.defaultName));
    // Qt's own dialog: the same on every desktop, and above the overlay.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    return dialog.selectedFiles().first().toStdString();
}

}  // namespace scribolta::platform::qt
