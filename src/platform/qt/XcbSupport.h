#pragma once
// Access to the X connection that Qt opened, for the desktop-wide parts Qt
// does not offer: compositor detection, window shapes, pointer grabs and
// key grabs on the root window. Every helper is a no-op without X (for
// example under the offscreen platform of the tests).

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>
#include <string_view>

namespace scribolta::platform::qt::xcb {

// Qt's connection, or null when the application does not run on X.
xcb_connection_t* connection();
xcb_window_t rootWindow();
xcb_atom_t atom(std::string_view name);

// True when a compositing manager owns the _NET_WM_CM_S0 selection, that is
// when translucent windows are blended with what lies below them. Without X
// the answer is true: nothing would show black.
bool compositorRunning();

// Calls `changed` on the UI thread whenever the owner of _NET_WM_CM_S0
// changes (a compositor starts or stops). One watcher per caller; it stops
// when the object is destroyed.
class CompositorWatch : public QAbstractNativeEventFilter {
  public:
    explicit CompositorWatch(std::function<void()> changed);
    ~CompositorWatch() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    std::function<void()> changed_;
    int eventBase_ = -1;
};

// Calls `seen` on the UI thread with every X event Qt receives, in the
// server's order and before Qt handles it; Qt handles it afterwards unless
// `seen` returns true. It stops when destroyed.
class EventWatch : public QAbstractNativeEventFilter {
  public:
    explicit EventWatch(std::function<bool(const xcb_generic_event_t&)> seen);
    ~EventWatch() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    std::function<bool(const xcb_generic_event_t&)> seen_;
};

// The major opcode of XInput, or 0 when the server lacks it.
std::uint8_t xinputOpcode();

// A crosshair cursor from the core cursor font, made once per process.
xcb_cursor_t crosshairCursor();

}  // namespace scribolta::platform::qt::xcb
