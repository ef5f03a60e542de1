#include "platform/qt/XcbInputWatch.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <functional>

#include "platform/qt/XcbSelectionReader.h"

namespace scribolta::platform::qt {

namespace {

// Home, the arrows, Page Up, Page Down and End.
constexpr std::uint32_t kFirstNavigation = 0xff50, kLastNavigation = 0xff57;
constexpr std::uint32_t kPrint = 0xff61;
constexpr std::chrono::milliseconds kClipboardDeadline{1000};
constexpr std::uint32_t kShiftL = 0xffe1, kShiftR = 0xffe2, kSuperL = 0xffeb, kSuperR = 0xffec;

// What the reader thread needs: its connection and whom to tell.
struct Reader {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    std::uint8_t xinput = 0;
    std::uint8_t xfixesEvent = 0;
    xcb_key_symbols_t* keys = nullptr;
    bool shift[2] = {false, false}, super[2] = {false, false};
    // Posts a call of the events to the UI thread.
    std::function<void(std::function<void(InputWatchEvents&)>)> post;
    std::shared_ptr<std::atomic<std::uint32_t>> sequence;
    std::shared_ptr<std::atomic<bool>> hasImage;

    Point pointer() {
        auto* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
        Point p{r ? r->root_x : 0, r ? r->root_y : 0};
        std::free(r);
        return p;
    }

    void key(std::uint32_t keycode, bool down) {
        const std::uint32_t sym =
            xcb_key_symbols_get_keysym(keys, static_cast<xcb_keycode_t>(keycode), 0);
        if (sym == kShiftL || sym == kShiftR) shift[sym == kShiftR] = down;
        if (sym == kSuperL || sym == kSuperR) super[sym == kSuperR] = down;
        if (!down) return;
        const bool screenshot = sym == kPrint || ((sym == 's' || sym == 'S') &&
                                                  (shift[0] || shift[1]) && (super[0] || super[1]));
        if (screenshot) {
            const std::uint32_t seq = sequence->load();
            post([seq](InputWatchEvents& e) { e.screenshotKey(seq); });
        } else if (sym >= kFirstNavigation && sym <= kLastNavigation) {
            post([](InputWatchEvents& e) { e.navigationKey(); });
        }
    }

    void handle(xcb_generic_event_t* ev) {
        const std::uint8_t type = ev->response_type & 0x7f;
        if (xfixesEvent && type == xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            sequence->fetch_add(1);
            // Asked here, within a deadline: an owner that never answers
            // must not hold the UI thread, as Qt's clipboard would.
            auto image = clipboardOffersImage(kClipboardDeadline);
            hasImage->store(image && *image);
            post([](InputWatchEvents& e) { e.clipboardChanged(); });
            return;
        }
        if (type != XCB_GE_GENERIC) return;
        auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(ev);
        if (ge->extension != xinput) return;
        auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(ev);
        switch (ge->event_type) {
            case XCB_INPUT_RAW_BUTTON_RELEASE:
                if (raw->detail >= 1 && raw->detail <= 3) {
                    const Point p = pointer();
                    post([p](InputWatchEvents& e) { e.buttonReleased(p); });
                }
                break;
            case XCB_INPUT_RAW_BUTTON_PRESS:
                if (raw->detail >= 4 && raw->detail <= 7) {
                    const Point p = pointer();
                    post([p](InputWatchEvents& e) { e.wheelTurned(p); });
                }
                break;
            case XCB_INPUT_RAW_KEY_PRESS:
            case XCB_INPUT_RAW_KEY_RELEASE:
                key(raw->detail, ge->event_type == XCB_INPUT_RAW_KEY_PRESS);
                break;
            default:
                break;
        }
    }

    // False when the server lacks XInput 2.
    bool select() {
        const auto* xi = xcb_get_extension_data(c, &xcb_input_id);
        if (!xi || !xi->present) return false;
        xinput = xi->major_opcode;
        auto* v = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr);
        const bool ok = v && v->major_version >= 2;
        std::free(v);
        if (!ok) return false;
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t mask;
        } m{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
            XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
        xcb_input_xi_select_events(c, root, 1, &m.head);

        const auto* fx = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (fx && fx->present) {
            std::free(
                xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
            xfixesEvent = fx->first_event;
            auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr);
            if (a)
                xcb_xfixes_select_selection_input(
                    c, root, a->atom, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
            std::free(a);
        }
        xcb_flush(c);
        return true;
    }

    void run(std::stop_token stop) {
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        while (!stop.stop_requested() && !xcb_connection_has_error(c)) {
            while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
                handle(ev);
                std::free(ev);
            }
            ::poll(&fd, 1, 100);
        }
    }

    ~Reader() {
        if (keys) xcb_key_symbols_free(keys);
        if (c) xcb_disconnect(c);
    }
};

}  // namespace

XcbInputWatch::~XcbInputWatch() {
    remove();
}

void XcbInputWatch::install(InputWatchEvents& events) {
    remove();
    events_ = std::make_shared<InputWatchEvents*>(&events);
    auto reader = std::make_unique<Reader>();
    int screen = 0;
    reader->c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(reader->c)) return;
    const xcb_setup_t* setup = xcb_get_setup(reader->c);
    auto it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    reader->root = it.data->root;
    reader->keys = xcb_key_symbols_alloc(reader->c);
    reader->sequence = sequence_;
    reader->hasImage = hasImage_;
    // A missing extension leaves the feature silent, as a missing hook would.
    if (!reader->select()) return;
    std::weak_ptr<InputWatchEvents*> target = events_;
    UiLoop* loop = &loop_;
    reader->post = [target, loop](std::function<void(InputWatchEvents&)> call) {
        loop->post([target, call = std::move(call)] {
            if (auto e = target.lock(); e && *e) call(**e);
        });
    };
    reader_ = std::jthread([r = std::move(reader)](std::stop_token stop) { r->run(stop); });
}

void XcbInputWatch::remove() {
    if (reader_.joinable()) {
        reader_.request_stop();
        reader_.join();
    }
    events_.reset();
}

}  // namespace scribolta::platform::qt
