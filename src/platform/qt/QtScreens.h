#pragma once
// Monitors from QGuiApplication, in device pixels (the platform turns Qt's
// own high-DPI scaling off, so screen geometries are device pixels).

#include <QObject>

#include "platform/Ports.h"

class QScreen;

namespace scribolta::platform::qt {

class QtScreens final : public Screens {
  public:
    explicit QtScreens(EventHub& events);
    ~QtScreens() override;

    Rect virtualScreen() override;
    int primaryScreenWidth() override;
    std::vector<Monitor> monitors() override;
    Point cursorPosition() override;

  private:
    void watch(QScreen* screen);

    EventHub& events_;
    QObject context_;
};

}  // namespace scribolta::platform::qt
