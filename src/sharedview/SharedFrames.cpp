// Frames of the shared monitor for the colleagues, and a participant's PNG
// of the latest shared image.
#include <ctime>

#include "capture/Screenshot.h"
#include "image/ImageHeader.h"
#include "image/Jpeg.h"
#include "sharedview/BetaImage.h"
#include "sharedview/DesktopSharedView.h"

namespace scribolta::sharedview {

namespace {

constexpr auto sharedFrameWait = std::chrono::seconds(7);
constexpr std::int64_t sharedImagePixelLimit = 4'000'000;

}  // namespace

void DesktopSharedView::betaCapture() {
    if (!host_ || !ports_.grabber) return;
    // The epoch is noted before the copy, so that a frame taken just before
    // a clear is refused by the session.
    const std::uint64_t epoch = state_.Epoch;
    // begin() marks the frame as in flight before the capture, and a failed capture must call
    // abandon(); otherwise busy stays set.
    frames_.begin();
    auto shot = captureBetaImage(*ports_.grabber, region_);
    if (!shot) {
        frames_.abandon();
        if (desk_) desk_->showStatus(std::string(captureFailedPrefix) + shot.error().text());
        return;
    }
    // publish() takes host_ by value, so the encoder holds its own reference to the session even
    // if hosting stops meanwhile.
    frames_.publish(host_, epoch, std::move(*shot));
}

Result<Bytes> DesktopSharedView::sharedImagePNG(collab::WebApp& web) {
    const auto frame = TRY(web.Frame(net::Deadline::after(sharedFrameWait)));
    if (!frame.JPEG || frame.JPEG->empty()) return failure(std::string(noSharedImageText));
    const auto size = image::readJpegSize(*frame.JPEG);
    // The size is checked from the header before decoding. A 2000×2000 image has exactly 4,000,000
    // pixels and passes, while 2001×2000 is refused. The product is formed in 64 bits so that it
    // cannot overflow.
    if (!size || static_cast<std::int64_t>(size->width) * size->height > sharedImagePixelLimit)
        return failure(std::string(badSharedImageText));
    auto decoded = image::decodeJpeg(*frame.JPEG);
    if (!decoded) return failure(std::string(badSharedImageText));
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(decoded->width()) *
                                      static_cast<std::size_t>(decoded->height()));
    const auto rgba = decoded->rgba();
    for (std::size_t i = 0; i < raster.size(); ++i)
        raster[i] = 0xFF000000u | std::uint32_t{rgba[4 * i]} << 16 |
                    std::uint32_t{rgba[4 * i + 1]} << 8 | rgba[4 * i + 2];
    Bytes png;
    TRY(capture::encodeScreenshotPNG(png, raster, decoded->width(), decoded->height()));
    return png;
}

void DesktopSharedView::betaSaveSharedPNG() {
    // The running flag blocks a second save while one is under way; it is set here and cleared by
    // EndSave in saveSharedPNGJob.
    if (!desk_ || desk_->screenSaveRunning() || !web_) return;
    desk_->setScreenSaveRunning(true);
    if (pngTask_.joinable()) pngTask_.join();
    pngTask_ = std::jthread([this, web = web_] {
        auto png = sharedImagePNG(*web);
        betaPost([this, png = std::move(png)]() mutable { saveSharedPNGJob(std::move(png)); });
    });
}

void DesktopSharedView::saveSharedPNGJob(Result<Bytes> png) {
    struct EndSave {
        SharedDesk* desk;
        ~EndSave() {
            if (desk) desk->setScreenSaveRunning(false);
        }
    } end{desk_};
    if (!png) {
        shell_.tell(betaMessageTitle, png.error().text());
        return;
    }
    if (!ports_.dialog) return;
    auto path = capture::choosePNGPath(*ports_.dialog, platform::DialogOwner::Toolbar,
                                       static_cast<std::time_t>(nowMillis() / 1000));
    if (!path) {
        shell_.tell(betaMessageTitle, path.error().text());
        return;
    }
    // An empty path returns without writing a file or telling the user anything.
    if (path->empty()) return;
    if (auto written = capture::writePNGFile(*path, *png); !written)
        shell_.tell(betaMessageTitle, written.error().text());
}

void DesktopSharedView::betaWaitTasks() {
    // Blocks until the encoder thread and the PNG task have both ended, since both capture this.
    frames_.wait();
    if (pngTask_.joinable()) pngTask_.join();
}

}  // namespace scribolta::sharedview
