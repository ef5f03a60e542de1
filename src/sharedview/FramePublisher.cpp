#include "sharedview/FramePublisher.h"

#include "image/Jpeg.h"

namespace scribolta::sharedview {

void FramePublisher::publish(std::shared_ptr<collab::Session> host, std::uint64_t epoch,
                             image::Image shot) {
    const std::uint64_t seq = ++seq_;
    // The previous encoder has cleared busy_ already; joining it only
    // collects the thread.
    if (encoder_.joinable()) encoder_.join();
    encoder_ = std::jthread([this, host = std::move(host), epoch, seq, shot = std::move(shot)] {
        // An encoding failure or a refused frame drops it silently: the next
        // tick sends another.
        if (auto jpeg = image::encodeJpeg(shot, betaJpegQuality); jpeg && host)
            host->PublishFrame(*jpeg, epoch, seq);
        busy_.store(false);
    });
}

void FramePublisher::wait() {
    if (encoder_.joinable()) encoder_.join();
}

}  // namespace scribolta::sharedview
