#pragma once
// Shared frames: the copy of the shared monitor is taken on the UI thread,
// then encoded as JPEG beside it and handed to the session. At most one
// frame is in flight.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "collab/Session.h"
#include "image/Image.h"

namespace scribolta::sharedview {

inline constexpr int betaJpegQuality = 72;

class FramePublisher {
  public:
    ~FramePublisher() { wait(); }

    bool busy() const { return busy_.load(); }
    // Marks a frame in flight before its capture starts.
    void begin() { busy_.store(true); }
    // The capture failed: nothing is in flight any more.
    void abandon() { busy_.store(false); }
    // Encodes the captured image in the background and publishes it with the
    // epoch noted before the capture and the next sequence number.
    void publish(std::shared_ptr<collab::Session> host, std::uint64_t epoch, image::Image shot);
    std::uint64_t seq() const { return seq_; }
    // Waits for the frame in flight, if any.
    void wait();

  private:
    std::atomic<bool> busy_{false};
    std::uint64_t seq_ = 0;  // never reset: sequence numbers keep growing
    std::jthread encoder_;
};

}  // namespace scribolta::sharedview
