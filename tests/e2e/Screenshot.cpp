// Writes the root window's pixels, as the screen shows them, or those of the
// window whose id is the first argument, to standard output as a binary PPM
// image. xwd is no use here: with windows of
// different depths on screen (the overlay has an alpha channel) it reads
// each window's own pixels instead of what the screen shows, and a
// transparent overlay comes out black.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Display.h"

int main(int argc, char** argv) {
    const auto [c, screen] = openDisplay();
    if (!c) return 1;
    xcb_window_t window =
        argc > 1 ? static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0)) : screen->root;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    if (!geometry || geometry->depth < 24) {
        std::fprintf(stderr, "no window 0x%x of depth 24 or 32\n", window);
        return 1;
    }
    const int w = geometry->width, h = geometry->height;
    const bool lsbFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    // In bands: one request for the whole screen may exceed the request size.
    const int band = 64;
    for (int y = 0; y < h; y += band) {
        int rows = std::min(band, h - y);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(
                c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, static_cast<std::int16_t>(y),
                              static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(rows), ~0u),
                nullptr),
            &std::free);
        if (!image || xcb_get_image_data_length(image.get()) < w * rows * 4) {
            std::fprintf(stderr, "cannot read the window (32 bits per pixel expected)\n");
            return 1;
        }
        const unsigned char* p = xcb_get_image_data(image.get());
        for (int i = 0; i < w * rows; ++i) {
            unsigned char* out = rgb.data() + (static_cast<std::size_t>(y) * w + i) * 3;
            // Pixels are 0x??RRGGBB words in the server's byte order.
            const unsigned char* px = p + i * 4;
            out[0] = lsbFirst ? px[2] : px[1];
            out[1] = lsbFirst ? px[1] : px[2];
            out[2] = lsbFirst ? px[0] : px[3];
        }
    }
    std::printf("P6\n%d %d\n255\n", w, h);
    std::fwrite(rgb.data(), 1, rgb.size(), stdout);
    xcb_disconnect(c);
    return 0;
}
