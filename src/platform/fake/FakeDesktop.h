#pragma once
// A desktop of other programs' windows for tracking tests: each window shows
// a part of a large content picture that tests can scroll; windows can be
// covered, retitled, resized, minimised and activated. Grabs composite the
// windows in stacking order, with the ink overlay on top as on a real screen.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/TrackingPorts.h"

namespace scribolta::platform::fake {

class FakeOverlay;
class FakeToolbar;

struct FakeWindow {
    WindowId id = 0;
    std::uint32_t pid = 0;
    std::string title;
    Rect frame;  // the whole window, screen pixels
    // The client area inside the frame: a title bar above, borders around.
    int titleBar = 24, border = 2;
    bool mapped = true, minimised = false;
    // What the client area shows: the picture's pixels from (scrollX,
    // scrollY) on; outside the picture is white.
    std::vector<std::uint32_t> content;  // 0xFFRRGGBB
    std::int64_t contentW = 0, contentH = 0;
    std::int64_t scrollX = 0, scrollY = 0;
    // A strip at the client's left that does not scroll (a line-number
    // gutter): it shows the picture's left columns at gutterScrollY.
    std::int32_t gutter = 0;
    std::int64_t gutterScrollY = 600;

    Rect client() const {
        return {frame.left + border, frame.top + titleBar, frame.right - border,
                frame.bottom - border};
    }
};

class FakeDesktop final : public DesktopWindows,
                          public ScreenGrabber,
                          public InputWatch,
                          public WheelForwarder {
  public:
    static constexpr std::uint32_t kOwnPid = 4242;

    // ---- DesktopWindows ----
    std::vector<WindowId> stackingTopDown() override;
    WindowId activeWindow() override { return active; }
    bool exists(WindowId w) override { return find(w) != nullptr; }
    std::uint32_t windowPID(WindowId w) override;
    std::string windowTitle(WindowId w) override;
    bool shownNormally(WindowId w) override;
    std::optional<Rect> windowRect(WindowId w) override;
    std::optional<Rect> clientArea(WindowId w) override;
    std::uint32_t ownPID() override { return kOwnPid; }
    std::vector<Rect> ownControls() override;

    // ---- ScreenGrabber ----
    void settle() override {}
    Result<ScreenPixels> grab(const Rect& area) override;

    // ---- InputWatch ----
    void install(InputWatchEvents& e) override { events = &e; }
    void remove() override { events = nullptr; }
    std::uint32_t clipboardSequence() override { return sequence; }
    bool clipboardHasImage() override { return hasImage; }

    // ---- WheelForwarder ----
    void forwardWheel(WindowId topLevel, Point screen, int delta, WheelDirection axis) override;

    // ---- the test's side ----
    // Adds a window on top of the others; its id.
    WindowId open(FakeWindow w);
    // A window without content of its own (it shows white).
    WindowId openPlain(std::uint32_t pid, Rect frame, std::string title = {});
    FakeWindow& window(WindowId id);
    void raise(WindowId id);  // to the top and active
    void close(WindowId id);
    // Another program copies to the clipboard.
    void copyToClipboard(bool image);

    std::vector<FakeWindow> windows;  // bottom first
    WindowId active = 0;
    FakeOverlay* overlay = nullptr;  // composited over the windows when set
    FakeToolbar* toolbar = nullptr;  // the program's toolbar, above the overlay when shown
    Rect overlayOrigin;              // where the overlay's pixel (0, 0) is on screen
    InputWatchEvents* events = nullptr;
    std::uint32_t sequence = 1;
    bool hasImage = false;
    std::string failGrabs;  // when set, grabs fail with this text
    int grabCount = 0;
    // Content pixels a wheel step of 120 scrolls.
    int wheelStep = 40;
    struct Forward {
        WindowId window;
        Point screen;
        int delta;
        WheelDirection axis;
    };
    std::vector<Forward> forwards;

  private:
    FakeWindow* find(WindowId id);
    WindowId nextId_ = 0x400001;
};

}  // namespace scribolta::platform::fake
