#pragma once
// The X display of an e2e tool: its connection and default screen, or null
// after saying why on standard error.
#include <xcb/xcb.h>

#include <cstdio>

struct Display {
    xcb_connection_t* c = nullptr;
    const xcb_screen_t* screen = nullptr;
};

inline Display openDisplay() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the display\n");
        return {};
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    return {c, it.data};
}
