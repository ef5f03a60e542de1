// A plain X11 window of another program for the tracking cases: a long
// page of textured, never-repeating content that scrolls by 40 pixels per
// wheel click (buttons 4 and 5), real or sent by another client.
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The scroll offset stays in 0..kPageH − kH = 0..2680, moving kStep = 40 rows per click.
constexpr int kW = 500, kH = 320, kPageH = 3000, kStep = 40;

// Greys, blues and greens only: red is the ink's colour in the cases.
std::vector<std::uint32_t> makePage() {
    // The page is row-major with kW words per row and starts white. The 0xRRGGBB values are
    // written in place.
    std::vector<std::uint32_t> page(static_cast<std::size_t>(kW) * kPageH, 0xFFFFFF);
    std::uint32_t seed = 12345;
    // A linear congruential step with a fixed seed draws the same page on every run. Each call
    // returns 15 bits, 0..32767, taken from above the low 16 bits of the state.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    // Words: short dark bars of varying length on lines of varying pitch,
    // with blocks of colour between paragraphs.
    for (int y = 10; y < kPageH - 20;) {
        // About one line in seven becomes a colour block instead of words.
        if (next() % 7 == 0) {
            const int h = 20 + static_cast<int>(next() % 40),
                      x0 = 10 + static_cast<int>(next() % 200);
            // The base is blue or green plus the same 0..63 added to every channel. At most,
            // 0x2060C0 + 0x3F3F3F = 0x5F9FFF, so no channel carries into the next.
            const std::uint32_t c =
                (next() % 2 ? 0x2060C0u : 0x30A050u) + (next() % 64) * 0x010101u;
            // Blocks are 120 to 122 pixels wide and are clipped at the page's right and bottom
            // edges.
            for (int yy = y; yy < y + h && yy < kPageH; ++yy)
                for (int x = x0; x < x0 + 120 + static_cast<int>(next() % 3) && x < kW; ++x)
                    page[static_cast<std::size_t>(yy) * kW + x] = c;
            y += h + 8;
            continue;
        }
        // A word line is 7 to 11 rows high. Since y < kPageH − 20, its rows always stay inside the
        // page.
        const int h = 7 + static_cast<int>(next() % 5);
        for (int x = 10; x < kW - 20;) {
            // A word is 8 to 57 pixels long. Its grey is 0..89 in every channel, so it is always
            // dark.
            const int len = 8 + static_cast<int>(next() % 50);
            const std::uint32_t g = (next() % 90) * 0x010101u;
            for (int yy = y; yy < y + h; ++yy)
                for (int xx = x; xx < x + len && xx < kW - 10; ++xx)
                    if ((xx * 7 + yy * 3 + static_cast<int>(next() % 5)) % 4 != 0)
                        page[static_cast<std::size_t>(yy) * kW + xx] = g;
            // Gaps between words are 6 to 11 pixels; gaps between lines are 6 to 13.
            x += len + 6 + static_cast<int>(next() % 6);
        }
        y += h + 6 + static_cast<int>(next() % 8);
    }
    return page;
}

}  // namespace

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    // Takes the first root in the setup, whatever screen the display name picks.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    // xcb expects values in the order of their mask bits: BACK_PIXEL (0x2) comes before EVENT_MASK
    // (0x800).
    const std::uint32_t values[] = {screen->white_pixel,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, kW, kH, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const std::string title = "scroll page";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    auto atom = [&](const char* name) {
        auto* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        // A failed intern yields XCB_NONE, and the reply is freed in both cases.
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    };
    // The process id goes into the EWMH _NET_WM_PID property as one 32-bit CARDINAL.
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, w, 0, nullptr);
    xcb_map_window(c, w);
    xcb_flush(c);

    const std::vector<std::uint32_t> page = makePage();
    // Starting 600 rows down leaves room for 15 clicks up as well as down.
    int scroll = 600;
    auto draw = [&] {
        // In bands, to stay under the request size limit.
        for (int y = 0; y < kH; y += 40) {
            const int h = std::min(40, kH - y);
            // Rows are read from (scroll + y)·kW. Since scroll ≤ 2680, the last row read is at
            // most 2999.
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, gc, kW, static_cast<std::uint16_t>(h), 0,
                          static_cast<std::int16_t>(y), 0, screen->root_depth,
                          static_cast<std::uint32_t>(kW * h * 4),
                          reinterpret_cast<const std::uint8_t*>(
                              page.data() + static_cast<std::size_t>(scroll + y) * kW));
        }
        xcb_flush(c);
    };
    // The loop ends when xcb_wait_for_event returns null, as on a closed connection.
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        // The mask clears the bit that marks events sent by another client, so synthetic wheel
        // clicks are handled like real ones.
        switch (e->response_type & 0x7f) {
            case XCB_EXPOSE:
                draw();
                break;
            case XCB_BUTTON_PRESS: {
                const auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
                if (b->detail == 4) scroll = std::max(0, scroll - kStep);
                // For example, from 2660 a click down would reach 2700 but stops at 2680.
                if (b->detail == 5) scroll = std::min(kPageH - kH, scroll + kStep);
                draw();
                break;
            }
            default:
                break;
        }
        // Each event comes from malloc in xcb and is freed after handling.
        std::free(e);
    }
    return 0;
}
