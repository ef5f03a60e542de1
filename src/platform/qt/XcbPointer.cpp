#include "platform/qt/XcbPointer.h"

#include <xcb/xinput.h>

namespace scribolta::platform::qt::xcb {

namespace {

// Whole pixels from 16.16 fixed point, rounded to the nearest as Qt does.
int pixels(xcb_input_fp1616_t v) {
    return static_cast<int>((static_cast<std::int64_t>(v) + 0x8000) >> 16);
}

// Core and XInput events number the three kinds differently.
std::optional<PointerInput::Kind> kindOf(unsigned type, unsigned press, unsigned release,
                                         unsigned motion) {
    if (type == press) return PointerInput::Kind::Press;
    if (type == release) return PointerInput::Kind::Release;
    if (type == motion) return PointerInput::Kind::Motion;
    return std::nullopt;
}

std::optional<PointerInput> readXInput(const xcb_generic_event_t& event, std::uint8_t opcode) {
    const auto& ge = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (opcode == 0 || ge.extension != opcode) return std::nullopt;
    auto kind =
        kindOf(ge.event_type, XCB_INPUT_BUTTON_PRESS, XCB_INPUT_BUTTON_RELEASE, XCB_INPUT_MOTION);
    if (!kind) return std::nullopt;
    PointerInput input;
    input.kind = *kind;
    const auto& e = reinterpret_cast<const xcb_input_button_press_event_t&>(event);
    // A device behind the master pointer reports the same input again; a
    // touch turned into pointer events arrives as touch events as well.
    if (e.deviceid == e.sourceid || (e.flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED))
        return std::nullopt;
    input.window = e.event;
    input.at = {pixels(e.event_x), pixels(e.event_y)};
    input.root = {pixels(e.root_x), pixels(e.root_y)};
    if (input.kind != PointerInput::Kind::Motion) input.button = e.detail;
    const std::uint32_t* buttons = xcb_input_button_press_button_mask(&e);
    input.leftDown = e.buttons_len > 0 && (buttons[0] & (1u << kLeftButton)) != 0;
    return input;
}

}  // namespace

std::optional<PointerInput> readPointerInput(const xcb_generic_event_t& event,
                                             std::uint8_t xinputOpcode) {
    std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_GE_GENERIC) return readXInput(event, xinputOpcode);
    auto kind = kindOf(type, XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE, XCB_MOTION_NOTIFY);
    if (!kind) return std::nullopt;
    PointerInput input;
    input.kind = *kind;
    // Press, release and motion share one layout.
    const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
    input.window = e.event;
    input.at = {e.event_x, e.event_y};
    input.root = {e.root_x, e.root_y};
    if (input.kind != PointerInput::Kind::Motion) input.button = e.detail;
    input.leftDown = (e.state & XCB_BUTTON_MASK_1) != 0;
    return input;
}

}  // namespace scribolta::platform::qt::xcb
