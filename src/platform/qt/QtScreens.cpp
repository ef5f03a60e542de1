/*
 * Reports monitor geometry from QGuiApplication and turns each change in the list of screens, the
 * primary screen or any screen's geometry into a displayChanged event. Screens present at
 * construction and those added later are watched; every connection uses context_ as its context
 * object, so Qt drops them when this object is destroyed. Each query reads Qt's current screens
 * afresh.
 */
#include "platform/qt/QtScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace scribolta::platform::qt {

namespace {

Rect toRect(const QRect& r) {
    // Rect's right and bottom are exclusive, so they come from the width and height: a screen at x
    // 0 and 1920 wide spans 0..1920.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

int dpiOf(const QScreen* screen) {
    int dpi = static_cast<int>(std::lround(screen->logicalDotsPerInch()));
    // A screen reporting a non-positive DPI counts as 96.
    return dpi > 0 ? dpi : 96;
}

}  // namespace

QtScreens::QtScreens(EventHub& events) : events_(events) {
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &context_, [this](QScreen* screen) {
        // Watched before the event is sent, so later geometry changes of the new screen are
        // reported too.
        watch(screen);
        events_().displayChanged();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &context_,
                     [this](QScreen*) { events_().displayChanged(); });
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, &context_,
                     [this](QScreen*) { events_().displayChanged(); });
}

QtScreens::~QtScreens() = default;

void QtScreens::watch(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, &context_,
                     [this](const QRect&) { events_().displayChanged(); });
}

Rect QtScreens::virtualScreen() {
    Rect all;
    for (const QScreen* screen : QGuiApplication::screens())
        all = all.united(toRect(screen->geometry()));
    return all;
}

int QtScreens::primaryScreenWidth() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Zero when Qt has no primary screen.
    return primary ? primary->geometry().width() : 0;
}

Point QtScreens::cursorPosition() {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

std::vector<Monitor> QtScreens::monitors() {
    std::vector<Monitor> list;
    for (const QScreen* screen : QGuiApplication::screens())
        list.push_back(
            {toRect(screen->geometry()), toRect(screen->availableGeometry()), dpiOf(screen)});
    return list;
}

}  // namespace scribolta::platform::qt
