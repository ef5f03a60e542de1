#pragma once
// Global hotkeys as passive key grabs on the root window.

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <map>
#include <set>

#include "platform/Ports.h"

typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace scribolta::platform::qt {

class XcbHotkeys final : public Hotkeys, public QAbstractNativeEventFilter {
  public:
    explicit XcbHotkeys(EventHub& events);
    ~XcbHotkeys() override;

    bool registerHotkey(int id, unsigned modifiers, Key key) override;
    void unregisterHotkey(int id) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    struct Grab {
        xcb_keycode_t keycode;
        std::uint16_t modifiers;
    };
    void ungrab(const Grab& grab);

    EventHub& events_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::map<int, Grab> grabs_;
    // Keys held down, so that auto-repeat fires a hotkey only once per press.
    std::set<xcb_keycode_t> down_;
};

}  // namespace scribolta::platform::qt
