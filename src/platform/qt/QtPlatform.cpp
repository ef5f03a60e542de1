#include "platform/qt/QtPlatform.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdlib>

#include "embedded/programIconPng.h"
#include "platform/qt/QtCapture.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtInstance.h"
#include "platform/qt/QtNotebookWindow.h"
#include "platform/qt/QtOverlay.h"
#include "platform/qt/QtProgramSetup.h"
#include "platform/qt/QtScreens.h"
#include "platform/qt/QtSharedView.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtTextEditor.h"
#include "platform/qt/QtToolbar.h"
#include "platform/qt/QtUiLoop.h"
#include "platform/qt/WindowStack.h"
#include "platform/qt/XcbDesktop.h"
#include "platform/qt/XcbHotkeys.h"
#include "platform/qt/XcbInputWatch.h"

namespace scribolta::platform::qt {

namespace {

QIcon makeProgramIcon();

// The desktop works in device pixels and scales its own layout by the
// monitor's DPI; Qt's scaling would scale it a second time.
QApplication* makeApplication(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    auto* app = new QApplication(argc, argv);
    // Every pointer move is a point of the stroke: Qt would otherwise drop
    // the moves that queued up while the program was busy, but the last,
    // and a stroke drawn on a loaded machine would lose its shape. Set once
    // the application exists: making it sets the X11 default again.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QApplication::setApplicationName(QStringLiteral("ScriboltaBeta"));
    // The toolbar may be hidden while a message box closes: the program
    // lives on in the tray and ends only when the desktop says so.
    QApplication::setQuitOnLastWindowClosed(false);
    // Set before any window is made, so that every window carries it.
    QApplication::setWindowIcon(makeProgramIcon());
    return app;
}

// The program's icon, carried inside the executable.
QIcon makeProgramIcon() {
    auto png = scribolta::embedded::programIconPng();
    QPixmap pixmap;
    pixmap.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG");
    return QIcon(pixmap);
}

}  // namespace

Result<void> checkDisplay() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return failure("nessun display X11 (la variabile DISPLAY non è impostata)");
    std::string display = std::string("\"") + name + "\"";
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    int error = xcb_connection_has_error(c);
    xcb_disconnect(c);
    switch (error) {
        case 0:
            return {};
        case XCB_CONN_CLOSED_PARSE_ERR:
            return failure("il nome del display " + display + " non è valido");
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return failure("il display " + display + " non ha lo schermo richiesto");
        default:
            return failure("impossibile collegarsi al display " + display);
    }
}

bool messageRunningCopy(int& argc, char** argv, std::string_view message) {
    QCoreApplication app(argc, argv);
    EventHub nowhere;
    return QtInstance(nowhere).sendToRunning(message);
}

struct QtPlatform::Parts {
    Parts(int& argc, char** argv)
        : app(makeApplication(argc, argv)),
          loop(events),
          screens(events),
          overlay(events, stack),
          toolbar(events, stack),
          hotkeys(events),
          shell(events),
          instance(events),
          notebook(stack),
          saveDialog(notebook),
          avatars(stack),
          inputWatch(loop),
          setup(instance),
          platform{events, loop,     screens,    overlay,   toolbar, hotkeys,
                   shell,  instance, textEditor, clipboard, &setup} {}

    EventHub events;
    // Destroyed last: every other part holds Qt objects.
    std::unique_ptr<QApplication> app;
    QtUiLoop loop;
    QtScreens screens;
    // Before the windows it keeps in order.
    WindowStack stack;
    QtOverlay overlay;
    QtToolbar toolbar;
    XcbHotkeys hotkeys;
    QtShell shell;
    QtInstance instance;
    QtScreenGrabber grabber;
    QtNotebookWindow notebook;
    QtSaveDialog saveDialog;
    QtAvatarStrip avatars;
    QtHoverTip hover;
    QtTextEditor textEditor;
    QtClipboard clipboard;
    XcbDesktop desktop;
    XcbInputWatch inputWatch;
    QtProgramSetup setup;
    Platform platform;
};

QtPlatform::QtPlatform(int& argc, char** argv) : parts_(std::make_unique<Parts>(argc, argv)) {}

QtPlatform::~QtPlatform() = default;

Platform& QtPlatform::ports() {
    return parts_->platform;
}

EventHub& QtPlatform::events() {
    return parts_->events;
}

ScreenGrabber& QtPlatform::screenGrabber() {
    return parts_->grabber;
}

SaveDialog& QtPlatform::saveDialog() {
    return parts_->saveDialog;
}

AvatarStrip& QtPlatform::avatarStrip() {
    return parts_->avatars;
}

HoverTip& QtPlatform::hoverTip() {
    return parts_->hover;
}

NotebookWindow& QtPlatform::notebookWindow() {
    return parts_->notebook;
}

TrackingPorts QtPlatform::trackingPorts() {
    return {parts_->desktop, parts_->grabber, parts_->inputWatch, parts_->desktop, parts_->loop};
}

}  // namespace scribolta::platform::qt
