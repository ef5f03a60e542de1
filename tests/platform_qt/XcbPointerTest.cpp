// Pointer input read from raw X events, as the server sends them.
#include <gmock/gmock.h>
#include <xcb/xinput.h>

#include <cstring>
#include <vector>

#include "platform/qt/XcbPointer.h"

namespace scribolta::platform::qt::xcb {
namespace {

// readPointerInput is given this as XInput's opcode and must match it against the event's
// extension field.
constexpr std::uint8_t kOpcode = 131;
constexpr xcb_window_t kWindow = 0x400007;
// Device ids: by default events report the master pointer as the device and the mouse as their
// source.
constexpr std::uint16_t kMaster = 2, kMouse = 8;

// An XInput device event laid out as libxcb hands it over: the fixed part,
// then the button mask.
struct XInputEvent {
    std::uint16_t type;
    std::uint16_t deviceid = kMaster;
    std::uint16_t sourceid = kMouse;
    // The button number for presses and releases; motion uses 0.
    std::uint32_t detail = 0;
    // One mask word written after the fixed part; bit n stands for button n, so 1u << 1 is the
    // left button and bit 0 is no button.
    std::uint32_t buttonMask = 0;
    std::uint32_t flags = 0;
    // 16.16 fixed point.
    std::int32_t x = 10 << 16, y = 20 << 16;

    std::vector<std::uint32_t> bytes() const {
        // Whole 32-bit words: the fixed event, plus one word for the button mask; using uint32_t
        // storage keeps the event four-byte aligned.
        std::vector<std::uint32_t> storage(sizeof(xcb_input_button_press_event_t) / 4 + 1);
        auto& e = *reinterpret_cast<xcb_input_button_press_event_t*>(storage.data());
        e.response_type = XCB_GE_GENERIC;
        e.extension = kOpcode;
        e.event_type = type;
        e.deviceid = deviceid;
        e.sourceid = sourceid;
        e.detail = detail;
        e.event = kWindow;
        e.event_x = x;
        e.event_y = y;
        // Root coordinates are offset by (100, 200) so the test can tell them from window
        // coordinates: (10, 20) becomes (110, 220).
        e.root_x = x + (100 << 16);
        e.root_y = y + (200 << 16);
        // Declares one mask word following the fixed part, which storage.back() then fills.
        e.buttons_len = 1;
        e.flags = flags;
        storage.back() = buttonMask;
        return storage;
    }
};

// The storage lives until read returns, so the reference handed to readPointerInput stays valid
// throughout.
std::optional<PointerInput> read(const XInputEvent& event, std::uint8_t opcode = kOpcode) {
    auto storage = event.bytes();
    return readPointerInput(*reinterpret_cast<const xcb_generic_event_t*>(storage.data()), opcode);
}

TEST(XcbPointerTest, ReadsTheMasterPointersPressesReleasesAndMoves) {
    struct Case {
        const char* what;
        XInputEvent event;
        PointerInput::Kind kind;
        std::uint32_t button;
        bool leftDown;
    };
    // Initialisers follow the member order: type, device, source, detail, then mask. leftDown
    // follows the mask alone, not the event kind: releasing button 1 with bit 1 set reports it
    // held, and pressing button 1 with an empty mask reports it not held.
    const Case cases[] = {
        {"left press",
         {XCB_INPUT_BUTTON_PRESS, kMaster, kMouse, 1},
         PointerInput::Kind::Press,
         1,
         false},
        {"left release",
         {XCB_INPUT_BUTTON_RELEASE, kMaster, kMouse, 1, 1u << 1},
         PointerInput::Kind::Release,
         1,
         true},
        {"right press, left held",
         {XCB_INPUT_BUTTON_PRESS, kMaster, kMouse, 3, 1u << 1},
         PointerInput::Kind::Press,
         3,
         true},
        {"move with the left held",
         {XCB_INPUT_MOTION, kMaster, kMouse, 0, 1u << 1},
         PointerInput::Kind::Motion,
         0,
         true},
        // Bit 0 is no button: a move with nothing held.
        {"move, nothing held",
         {XCB_INPUT_MOTION, kMaster, kMouse, 0, 1u},
         PointerInput::Kind::Motion,
         0,
         false},
        {"move with only the middle held",
         {XCB_INPUT_MOTION, kMaster, kMouse, 0, 1u << 2},
         PointerInput::Kind::Motion,
         0,
         false},
    };
    // Every case keeps the default position, so window and root points are the same for all of
    // them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto input = read(c.event);
        ASSERT_TRUE(input.has_value());
        EXPECT_EQ(input->kind, c.kind);
        EXPECT_EQ(input->button, c.button);
        EXPECT_EQ(input->leftDown, c.leftDown);
        EXPECT_EQ(input->window, kWindow);
        EXPECT_EQ(input->at, (Point{10, 20}));
        EXPECT_EQ(input->root, (Point{110, 220}));
    }
}

TEST(XcbPointerTest, RoundsFixedPointPositionsToTheNearestPixel) {
    struct Case {
        std::int32_t fixed;
        int pixels;
    };
    // Fractions in 1/65536ths: 5 + 0x7fff is just under 5.5 and gives 5; 5 + 0x8000 is exactly 5.5
    // and gives 6; -3.25 gives -3; -3.75 gives -4.
    const Case cases[] = {{(5 << 16) + 0x7fff, 5},
                          {(5 << 16) + 0x8000, 6},
                          {-(3 << 16), -3},
                          {-(3 << 16) - 0x4000, -3},
                          {-(3 << 16) - 0xc000, -4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixed);
        // Only the type is set; device, source, detail, mask and flags keep their defaults.
        XInputEvent event{XCB_INPUT_MOTION};
        event.x = c.fixed;
        auto input = read(event);
        ASSERT_TRUE(input.has_value());
        EXPECT_EQ(input->at.x, c.pixels);
    }
}

TEST(XcbPointerTest, LeavesOutWhatOnlyRepeatsInput) {
    struct Case {
        const char* what;
        XInputEvent event;
        std::uint8_t opcode;
    };
    XInputEvent emulated{XCB_INPUT_BUTTON_PRESS, kMaster, kMouse, 1};
    emulated.flags = XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED;
    // Each case differs from a readable press in one respect: a slave device id, the
    // pointer-emulated flag, a different opcode, an opcode of 0, or an enter event type.
    const Case cases[] = {
        {"a device behind the master", {XCB_INPUT_BUTTON_PRESS, kMouse, kMouse, 1}, kOpcode},
        {"a touch made into a press", emulated, kOpcode},
        {"another extension's event", {XCB_INPUT_BUTTON_PRESS, kMaster, kMouse, 1}, kOpcode + 1},
        {"no XInput at all", {XCB_INPUT_BUTTON_PRESS, kMaster, kMouse, 1}, 0},
        {"an XInput event of another kind", {XCB_INPUT_ENTER, kMaster, kMouse, 0}, kOpcode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(read(c.event, c.opcode).has_value());
    }
}

TEST(XcbPointerTest, ReadsCoreEventsOfAPointerGrab) {
    xcb_button_release_event_t release{};
    release.response_type = XCB_BUTTON_RELEASE | 0x80;  // sent by another client
    release.detail = 1;
    release.event = kWindow;
    release.event_x = -4;
    release.event_y = 7;
    release.root_x = 96;
    release.root_y = 207;
    // Core events carry plain pixel coordinates, not 16.16 fixed point, and report held buttons in
    // state: button 1 here, so leftDown is true.
    release.state = XCB_BUTTON_MASK_1;
    auto input = readPointerInput(reinterpret_cast<const xcb_generic_event_t&>(release), kOpcode);
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->kind, PointerInput::Kind::Release);
    EXPECT_EQ(input->button, 1u);
    EXPECT_TRUE(input->leftDown);
    EXPECT_EQ(input->at, (Point{-4, 7}));
    EXPECT_EQ(input->root, (Point{96, 207}));

    xcb_motion_notify_event_t move{};
    move.response_type = XCB_MOTION_NOTIFY;
    move.event = kWindow;
    // Only button 2 held, so leftDown must be false.
    move.state = XCB_BUTTON_MASK_2;
    input = readPointerInput(reinterpret_cast<const xcb_generic_event_t&>(move), kOpcode);
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->kind, PointerInput::Kind::Motion);
    EXPECT_EQ(input->button, 0u);
    EXPECT_FALSE(input->leftDown);

    xcb_key_press_event_t key{};
    key.response_type = XCB_KEY_PRESS;
    // A non-pointer core event yields an empty optional, which EXPECT_FALSE reads as false.
    EXPECT_FALSE(readPointerInput(reinterpret_cast<const xcb_generic_event_t&>(key), kOpcode));
}

}  // namespace
}  // namespace scribolta::platform::qt::xcb
