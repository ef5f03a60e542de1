#pragma once
// Pointer presses, releases and moves read from the X events themselves, as
// the server sent them: XInput 2 device events of the master pointer (what
// Qt selects on its windows) and core events (what a core pointer grab
// reports).

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "platform/Ports.h"

namespace scribolta::platform::qt::xcb {

// X numbers the left button 1.
constexpr std::uint32_t kLeftButton = 1;

struct PointerInput {
    enum class Kind { Press, Release, Motion };
    Kind kind = Kind::Motion;
    // The window the event is reported to, and the position in it.
    xcb_window_t window = XCB_NONE;
    Point at;
    Point root;
    // The button pressed or released; 0 for a move.
    std::uint32_t button = 0;
    // The left button was down before the event.
    bool leftDown = false;
};

// The pointer input in `event`, or nothing when it is not a pointer event or
// only repeats one: XInput events of a device behind the master pointer, and
// pointer events the server made up from a touch. `xinputOpcode` is the
// extension's major opcode (0 without XInput).
std::optional<PointerInput> readPointerInput(const xcb_generic_event_t& event,
                                             std::uint8_t xinputOpcode);

}  // namespace scribolta::platform::qt::xcb
