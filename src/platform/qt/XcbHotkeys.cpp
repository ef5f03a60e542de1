#include "platform/qt/XcbHotkeys.h"

#include <xcb/xcb_keysyms.h>

#include <QCoreApplication>
#include <cstdlib>
#include <memory>

#include "platform/qt/XcbSupport.h"

namespace scribolta::platform::qt {

namespace {

xcb_keysym_t keysymOf(Key key) {
    switch (key) {
        case Key::G:
            return 'g';
        case Key::M:
            return 'm';
        case Key::Digit1:
            return '1';
        case Key::Digit2:
            return '2';
        case Key::Digit3:
            return '3';
        case Key::Z:
            return 'z';
        case Key::C:
            return 'c';
        case Key::T:
            return 't';
        case Key::N:
            return 'n';
        case Key::Escape:
            return 0xff1b;
        case Key::Y:
            return 'y';
        case Key::Delete:
            return 0xffff;
        case Key::Backspace:
            return 0xff08;
        case Key::S:
            return 's';
        case Key::A:
            return 'a';
        case Key::X:
            return 'x';
        case Key::V:
            return 'v';
    }
    return 0;
}

std::uint16_t maskOf(unsigned modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & Ctrl) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Alt) mask |= XCB_MOD_MASK_1;
    if (modifiers & Shift) mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

// Caps Lock and Num Lock (Mod2) change the state of every key event; each
// combination is grabbed with and without them so that it works whatever
// the locks are.
constexpr std::uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                           XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr std::uint16_t kRelevantMask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;

}  // namespace

XcbHotkeys::XcbHotkeys(EventHub& events) : events_(events), connection_(xcb::connection()) {
    if (!connection_) return;
    root_ = xcb::rootWindow();
    symbols_ = xcb_key_symbols_alloc(connection_);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XcbHotkeys::~XcbHotkeys() {
    if (!connection_) return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (auto& [id, grab] : grabs_) ungrab(grab);
    xcb_flush(connection_);
    xcb_key_symbols_free(symbols_);
}

bool XcbHotkeys::registerHotkey(int id, unsigned modifiers, Key key) {
    unregisterHotkey(id);
    if (!connection_) return false;
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
        xcb_key_symbols_get_keycode(symbols_, keysymOf(key)), &std::free);
    if (!codes || codes.get()[0] == XCB_NO_SYMBOL) return false;
    Grab grab{codes.get()[0], maskOf(modifiers)};

    xcb_void_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
        // owner_events 0: the key events go to the root window, never to
        // whichever of our windows happens to have the focus.
        cookies[i] = xcb_grab_key_checked(connection_, 0, root_, grab.modifiers | kLockVariants[i],
                                          grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool ok = true;
    for (auto cookie : cookies) {
        // BadAccess: another program holds this combination.
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            ok = false;
            std::free(error);
        }
    }
    if (!ok) {
        ungrab(grab);
        xcb_flush(connection_);
        return false;
    }
    grabs_[id] = grab;
    return true;
}

void XcbHotkeys::unregisterHotkey(int id) {
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    Grab grab = it->second;
    grabs_.erase(it);
    // Without the grab the key's release goes elsewhere; forget the key so
    // that its next press counts.
    down_.erase(grab.keycode);
    // Another id may hold the same combination: keep its grabs.
    for (auto& [otherId, other] : grabs_)
        if (other.keycode == grab.keycode && other.modifiers == grab.modifiers) return;
    ungrab(grab);
    xcb_flush(connection_);
}

void XcbHotkeys::ungrab(const Grab& grab) {
    for (std::uint16_t lock : kLockVariants)
        xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers | lock);
}

bool XcbHotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_RELEASE) {
        auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
        if (release->event != root_) return false;
        down_.erase(release->detail);
        return true;
    }
    if (type == XCB_MAPPING_NOTIFY) {
        xcb_refresh_keyboard_mapping(symbols_,
                                     reinterpret_cast<xcb_mapping_notify_event_t*>(event));
        return false;
    }
    if (type != XCB_KEY_PRESS) return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (press->event != root_) return false;
    // Held keys repeat as further presses; a hotkey fires once per press.
    if (!down_.insert(press->detail).second) return true;
    std::uint16_t state = press->state & kRelevantMask;
    for (auto& [id, grab] : grabs_) {
        if (grab.keycode == press->detail && grab.modifiers == state) {
            // The handler may register and unregister hotkeys: leave the
            // loop before calling it.
            int hit = id;
            events_().hotkey(hit);
            break;
        }
    }
    return true;
}

}  // namespace scribolta::platform::qt
