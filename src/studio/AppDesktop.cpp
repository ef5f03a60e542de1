/*
 * Connects the desktop's hooks to the studio server. Captures are posted to the user-interface
 * queue and waited for with a timeout, and clipboard copies go through the synchronous hook. A
 * local AI service is attached when its manifest loads. start must succeed before startURL gives
 * an address, and stop also runs from the destructor.
 */
#include "studio/AppDesktop.h"

#include <condition_variable>
#include <mutex>

#include "base/Files.h"
#include "studio/LocalAIService.h"

namespace scribolta::studio {

namespace {

struct CaptureSlot {
    std::mutex mu;
    std::condition_variable ready;
    std::optional<Result<CaptureShot>> result;
};

}  // namespace

Result<CaptureShot> captureThroughQueue(const std::function<void(Job)>& post,
                                        std::function<Result<CaptureShot>()> job,
                                        std::chrono::milliseconds timeout) {
    // Shared with the posted job, so a capture that finishes after the timeout still has a live
    // slot to write into.
    auto slot = std::make_shared<CaptureSlot>();
    post([slot, job = std::move(job)] {
        auto result = job();
        std::lock_guard lock(slot->mu);
        slot->result = std::move(result);
        slot->ready.notify_one();
    });
    std::unique_lock lock(slot->mu);
    // The predicate guards against spurious wake-ups. On timeout the job keeps running on the
    // user-interface thread, and its later result is dropped with the slot.
    if (!slot->ready.wait_for(lock, timeout, [&] { return slot->result.has_value(); }))
        return failure(std::string(captureTooSlowText));
    return std::move(*slot->result);
}

Result<void> StudioService::start(std::string root) {
    if (root.empty()) root = TRY(userDir()) + "/projects";
    Options options;
    options.Root = std::move(root);
    // Capture needs both the queue and the job; with either one missing the server gets no Capture
    // and that endpoint is disabled.
    if (hooks_.post && hooks_.captureJob)
        options.Capture = [post = hooks_.post, job = hooks_.captureJob] {
            return captureThroughQueue(post, job);
        };
    if (hooks_.sync && hooks_.copyImage)
        options.Clipboard = [sync = hooks_.sync,
                             copy = hooks_.copyImage](std::span<const std::uint8_t> image) {
            // The request's bytes outlive a job that runs after betaSync gave up.
            auto bytes = std::make_shared<std::vector<std::uint8_t>>(image.begin(), image.end());
            return sync([copy, bytes] { return copy(*bytes); });
        };
    // Without a readable manifest the studio still works; its AI answers
    // that it is not available.
    if (auto ai = AI::NewAI(options.Root))
        options.AI = std::make_shared<LocalAIService>(std::move(*ai));
    app_ = TRY(App::New(std::move(options)));
    return {};
}

void StudioService::stop() {
    if (app_) app_->Close();
}

std::optional<std::string> StudioService::startURL(bool ai) const {
    if (!app_) return std::nullopt;
    return app_->startURL(ai);
}

}  // namespace scribolta::studio
