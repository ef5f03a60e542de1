#include "platform/qt/QtPlatform.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "platform/qt/QtInstance.h"
#include "platform/qt/QtOverlay.h"
#include "platform/qt/QtScreens.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtToolbar.h"
#include "platform/qt/QtUiLoop.h"
#include "platform/qt/XcbHotkeys.h"

namespace scribolta::platform::qt {

namespace {

QIcon makeProgramIcon();

// The desktop works in device pixels and scales its own layout by the
// monitor's DPI; Qt's scaling would scale it a second time.
QApplication* makeApplication(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    auto* app = new QApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ScriboltaBeta"));
    // The toolbar may be hidden while a message box closes: the program
    // lives on in the tray and ends only when the desktop says so.
    QApplication::setQuitOnLastWindowClosed(false);
    // Set before any window is made, so that every window carries it.
    QApplication::setWindowIcon(makeProgramIcon());
    return app;
}

// The program's icon: a dark rounded tile with a stroke of red chalk and a
// yellow dot, drawn rather than loaded so that the executable carries no
// image files for it.
QIcon makeProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 64.0, size / 64.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(23, 28, 37));
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        QPainterPath stroke;
        stroke.moveTo(13, 44);
        stroke.cubicTo(22, 20, 32, 50, 50, 18);
        p.setPen(QPen(QColor(0xFF, 0x41, 0x55), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(stroke);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xE1, 0x23));
        p.drawEllipse(QPointF(47, 47), 5, 5);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

struct QtPlatform::Parts {
    Parts(int& argc, char** argv)
        : app(makeApplication(argc, argv)),
          loop(events),
          screens(events),
          overlay(events),
          toolbar(events),
          hotkeys(events),
          shell(events),
          instance(events),
          platform{events, loop, screens, overlay, toolbar, hotkeys, shell, instance} {}

    EventHub events;
    // Destroyed last: every other part holds Qt objects.
    std::unique_ptr<QApplication> app;
    QtUiLoop loop;
    QtScreens screens;
    QtOverlay overlay;
    QtToolbar toolbar;
    XcbHotkeys hotkeys;
    QtShell shell;
    QtInstance instance;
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

}  // namespace scribolta::platform::qt
