#pragma once
// The real desktop: every port on Qt 6 Widgets and xcb. One object per
// process; it owns the QApplication, so it must be made on the thread that
// will run the UI loop, before any other Qt object. This header includes no
// Qt so that the executable's entry stays toolkit-free.

#include <memory>

#include "platform/Ports.h"

namespace scribolta::platform::qt {

class QtPlatform {
  public:
    // argc and argv must outlive the object (Qt keeps references to them).
    QtPlatform(int& argc, char** argv);
    ~QtPlatform();
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    Platform& ports();
    EventHub& events();

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace scribolta::platform::qt
