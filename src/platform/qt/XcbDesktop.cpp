#include "platform/qt/XcbDesktop.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/qt/QtOverlay.h"
#include "platform/qt/XcbSupport.h"

namespace scribolta::platform::qt {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> own(T* reply) {
    return Reply<T>(reply, &std::free);
}

xcb_window_t win(WindowId w) {
    return static_cast<xcb_window_t>(w);
}

Reply<xcb_get_property_reply_t> property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type,
                                         std::uint32_t longs = 1024) {
    xcb_connection_t* c = xcb::connection();
    if (!c || name == XCB_NONE) return own<xcb_get_property_reply_t>(nullptr);
    return own(xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, longs), nullptr));
}

template <class T>
std::vector<T> values(const Reply<xcb_get_property_reply_t>& r) {
    if (!r || r->format != sizeof(T) * 8) return {};
    const T* v = static_cast<const T*>(xcb_get_property_value(r.get()));
    return std::vector<T>(v, v + xcb_get_property_value_length(r.get()) / sizeof(T));
}

std::string text(const Reply<xcb_get_property_reply_t>& r) {
    if (!r || r->format != 8) return {};
    const char* v = static_cast<const char*>(xcb_get_property_value(r.get()));
    return std::string(v, static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

// Where the window's (0, 0) lies on the root, and its size.
std::optional<Rect> placeOf(xcb_window_t w) {
    xcb_connection_t* c = xcb::connection();
    if (!c) return std::nullopt;
    auto geo = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!geo) return std::nullopt;
    auto at = own(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, w, xcb::rootWindow(), 0, 0), nullptr));
    if (!at) return std::nullopt;
    return Rect{at->dst_x, at->dst_y, at->dst_x + geo->width, at->dst_y + geo->height};
}

}  // namespace

std::vector<WindowId> XcbDesktop::stackingTopDown() {
    auto list = values<std::uint32_t>(
        property(xcb::rootWindow(), xcb::atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 4096));
    std::vector<WindowId> out(list.rbegin(), list.rend());
    return out;
}

WindowId XcbDesktop::activeWindow() {
    auto v = values<std::uint32_t>(
        property(xcb::rootWindow(), xcb::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1));
    return v.empty() ? 0 : v.front();
}

bool XcbDesktop::exists(WindowId window) {
    xcb_connection_t* c = xcb::connection();
    if (!c || window == 0) return false;
    return own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, win(window)),
                                               nullptr)) != nullptr;
}

std::uint32_t XcbDesktop::windowPID(WindowId window) {
    auto v = values<std::uint32_t>(
        property(win(window), xcb::atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1));
    return v.empty() ? 0 : v.front();
}

// Some clients (xterm) set only the older WM_NAME.
std::string XcbDesktop::windowTitle(WindowId window) {
    auto name = property(win(window), xcb::atom("_NET_WM_NAME"), xcb::atom("UTF8_STRING"));
    if (name && name->type != XCB_NONE) return text(name);
    return text(property(win(window), XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY));
}

bool XcbDesktop::shownNormally(WindowId window) {
    xcb_connection_t* c = xcb::connection();
    if (!c || window == 0) return false;
    auto attrs =
        own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, win(window)), nullptr));
    if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    const auto states =
        values<std::uint32_t>(property(win(window), xcb::atom("_NET_WM_STATE"), XCB_ATOM_ATOM));
    return std::ranges::find(states, xcb::atom("_NET_WM_STATE_HIDDEN")) == states.end();
}

// The client window with the frame the window manager draws around it.
std::optional<Rect> XcbDesktop::windowRect(WindowId window) {
    auto r = placeOf(win(window));
    if (!r) return std::nullopt;
    auto e = values<std::uint32_t>(
        property(win(window), xcb::atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4));
    if (e.size() == 4) {
        r->left -= static_cast<std::int32_t>(e[0]);
        r->right += static_cast<std::int32_t>(e[1]);
        r->top -= static_cast<std::int32_t>(e[2]);
        r->bottom += static_cast<std::int32_t>(e[3]);
    }
    return r;
}

std::optional<Rect> XcbDesktop::clientArea(WindowId window) {
    return placeOf(win(window));
}

std::uint32_t XcbDesktop::ownPID() {
    return static_cast<std::uint32_t>(::getpid());
}

std::vector<Rect> XcbDesktop::ownControls() {
    std::vector<Rect> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || dynamic_cast<OverlayWidget*>(w)) continue;
        const QRect g = w->frameGeometry();
        out.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    }
    return out;
}

void XcbDesktop::forwardWheel(WindowId topLevel, Point screen, int delta, WheelDirection axis) {
    xcb_connection_t* c = xcb::connection();
    if (!c || topLevel == 0) return;
    const xcb_window_t root = xcb::rootWindow();
    xcb_window_t target = win(topLevel);
    std::int16_t x = 0, y = 0;
    for (int step = 0; step < 12; ++step) {
        auto at = own(xcb_translate_coordinates_reply(
            c,
            xcb_translate_coordinates(c, root, target, static_cast<std::int16_t>(screen.x),
                                      static_cast<std::int16_t>(screen.y)),
            nullptr));
        if (!at) return;
        x = at->dst_x, y = at->dst_y;
        if (at->child == XCB_NONE || at->child == target) break;
        target = at->child;
    }
    const bool vertical = axis == WheelDirection::Vertical;
    // Away from the user (or right) is button 4 (or 7).
    const std::uint8_t button = vertical ? (delta > 0 ? 4 : 5) : (delta > 0 ? 7 : 6);
    const int clicks = std::max(1, std::abs(delta) / 120);
    for (int i = 0; i < clicks; ++i)
        for (std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
            xcb_button_press_event_t e{};
            e.response_type = type;
            e.detail = button;
            e.time = XCB_CURRENT_TIME;
            e.root = root;
            e.event = target;
            e.child = XCB_NONE;
            e.root_x = static_cast<std::int16_t>(screen.x);
            e.root_y = static_cast<std::int16_t>(screen.y);
            e.event_x = x;
            e.event_y = y;
            e.state = type == XCB_BUTTON_RELEASE
                          ? static_cast<std::uint16_t>(XCB_BUTTON_MASK_1 << (button - 1))
                          : 0;
            e.same_screen = 1;
            xcb_send_event(c, 0, target,
                           type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS
                                                    : XCB_EVENT_MASK_BUTTON_RELEASE,
                           reinterpret_cast<const char*>(&e));
        }
    xcb_flush(c);
}

}  // namespace scribolta::platform::qt
