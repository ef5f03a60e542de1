#pragma once
// Reading the screen's pixels from the X server: through a shared-memory
// segment (MIT-SHM) when the server offers it and shares memory with us,
// else through a plain GetImage whose pixels travel over the socket.

#include <xcb/xcb.h>

#include <cstddef>
#include <optional>

#include "platform/CapturePorts.h"

namespace scribolta::platform::qt {

// The root window's pixels inside `area`, by GetImage.
Result<ScreenPixels> grabWithGetImage(xcb_connection_t* c, xcb_window_t root, const Rect& area);

// A shared-memory segment attached to the server, kept between grabs and
// grown as needed. Unusable (and never tried again) when the server lacks
// MIT-SHM or cannot reach our memory (a remote display).
class ShmGrabber {
  public:
    ShmGrabber(xcb_connection_t* c, xcb_window_t root) : c_(c), root_(root) {}
    ~ShmGrabber();
    ShmGrabber(const ShmGrabber&) = delete;
    ShmGrabber& operator=(const ShmGrabber&) = delete;

    bool usable();
    // nullopt when shared memory failed and GetImage should be used.
    std::optional<Result<ScreenPixels>> grab(const Rect& area);

  private:
    bool ensureSegment(std::size_t bytes);
    void release();

    xcb_connection_t* c_;
    xcb_window_t root_;
    std::optional<bool> offered_;
    bool broken_ = false;
    std::uint32_t segment_ = 0;
    void* memory_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace scribolta::platform::qt
