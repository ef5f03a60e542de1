/*
 * Helpers built on the xcb connection of Qt's X11 platform. Each one first asks connection(),
 * which is null when Qt runs elsewhere, and then does nothing or returns a neutral value. The two
 * watcher classes hook into Qt's native event filter chain, so they see X events on the UI thread
 * as Qt reads them. CompositorWatch also subscribes through XFixes to ownership changes of the
 * compositor selection. The crosshair cursor and the compositor selection atom are computed once
 * and kept in statics.
 */
#include "platform/qt/XcbSupport.h"

#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>

namespace scribolta::platform::qt::xcb {

// qGuiApp is null before the QGuiApplication exists, and the X11 native interface is null on any
// other platform.
xcb_connection_t* connection() {
    auto* app = qGuiApp;
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Always the root of the first screen listed in the setup, whatever screen the display names.
xcb_window_t rootWindow() {
    xcb_connection_t* c = connection();
    if (!c) return XCB_NONE;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : XCB_NONE;
}

// Blocks on the server's reply, and the name is created when missing.
xcb_atom_t atom(std::string_view name) {
    xcb_connection_t* c = connection();
    if (!c) return XCB_NONE;
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : XCB_NONE;
}

bool compositorRunning() {
    xcb_connection_t* c = connection();
    if (!c) return true;
    // Interned on the first call only; later calls reuse it.
    static const xcb_atom_t selection = atom("_NET_WM_CM_S0");
    auto cookie = xcb_get_selection_owner(c, selection);
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(c, cookie, nullptr), &std::free);
    return reply && reply->owner != XCB_NONE;
}

// Leaves eventBase_ at -1 when there is no X or no XFixes, which makes both the filter and the
// destructor do nothing.
CompositorWatch::CompositorWatch(std::function<void()> changed) : changed_(std::move(changed)) {
    xcb_connection_t* c = connection();
    if (!c) return;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!ext || !ext->present) return;
    // The version must be negotiated before any XFixes request on this
    // connection; Qt has usually done so already, repeating it is harmless.
    free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    // XFixes events are numbered from the extension's first_event, so the filter compares against
    // this base plus the event's offset.
    eventBase_ = ext->first_event;
    xcb_xfixes_select_selection_input(c, rootWindow(), atom("_NET_WM_CM_S0"),
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(c);
    // Installed only once the subscription succeeded, matching the destructor's eventBase_ check.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

CompositorWatch::~CompositorWatch() {
    if (eventBase_ >= 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventBase_ < 0 || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit, which marks events sent by another client, is masked off before the code is
    // compared.
    if ((event->response_type & 0x7f) == eventBase_ + XCB_XFIXES_SELECTION_NOTIFY) changed_();
    // Qt watches the same selection for its own purposes: let it see the event.
    return false;
}

// The filter is installed only when an X connection exists.
EventWatch::EventWatch(std::function<bool(const xcb_generic_event_t&)> seen)
    : seen_(std::move(seen)) {
    if (connection()) QCoreApplication::instance()->installNativeEventFilter(this);
}

EventWatch::~EventWatch() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool EventWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // Events of other platforms' types are passed on untouched.
    return eventType == "xcb_generic_event_t" && seen_(*static_cast<xcb_generic_event_t*>(message));
}

// Reads xcb's cached extension data; 0 marks absence because X extension opcodes are never 0.
std::uint8_t xinputOpcode() {
    xcb_connection_t* c = connection();
    if (!c) return 0;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
    return ext && ext->present ? ext->major_opcode : 0;
}

xcb_cursor_t crosshairCursor() {
    // Made on the first call and kept for the process; without X it stays XCB_NONE.
    static xcb_cursor_t cursor = [] {
        xcb_connection_t* c = connection();
        if (!c) return xcb_cursor_t{XCB_NONE};
        xcb_font_t font = xcb_generate_id(c);
        xcb_open_font(c, font, 6, "cursor");
        // Foreground 0,0,0 and background 0xffff on each channel give a black crosshair with a
        // white outline.
        xcb_cursor_t made = xcb_generate_id(c);
        // Glyph 34 of the cursor font is the crosshair, 35 its mask.
        xcb_create_glyph_cursor(c, made, font, font, 34, 35, 0, 0, 0, 0xffff, 0xffff, 0xffff);
        // The font is closed as soon as the cursor exists, since the cursor no longer needs it.
        xcb_close_font(c, font);
        return made;
    }();
    return cursor;
}

}  // namespace scribolta::platform::qt::xcb
