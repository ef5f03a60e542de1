#pragma once
// The studio as the desktop starts it: the server over the projects folder
// of the user data folder, with the two services only the desktop performs
// (a screenshot with the notes' texts, and an image on the clipboard), both
// run on the user-interface thread through its job queue.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "studio/App.h"

namespace scribolta::studio {

inline constexpr std::string_view studioUnavailableText = "Spazio progetti non disponibile";
inline constexpr std::string_view captureTooSlowText =
    "La cattura impiega troppo. Riprova con una schermata più piccola";

using Job = std::function<void()>;

// Posts `job` to the user-interface thread and waits up to `timeout` for
// its result. A result that comes later goes into a one-slot queue nobody
// reads, so the user-interface thread never waits for the request.
Result<CaptureShot> captureThroughQueue(
    const std::function<void(Job)>& post, std::function<Result<CaptureShot>()> job,
    std::chrono::milliseconds timeout = std::chrono::seconds(30));

// What the desktop lends the studio; a hook left empty disables its service.
struct DesktopHooks {
    std::function<void(Job)> post;  // betaPost: queue and do not wait
    // betaSync: run on the user-interface thread and wait for the error
    std::function<Result<void>(std::function<Result<void>()>)> sync;
    std::function<Result<CaptureShot>()> captureJob;  // runs on the user-interface thread
    std::function<Result<void>(std::span<const std::uint8_t>)> copyImage;  // copyStudioImage
};

class StudioService {
  public:
    explicit StudioService(DesktopHooks hooks) : hooks_(std::move(hooks)) {}
    ~StudioService() { stop(); }

    // startStudio: the server over "projects" in the user data folder (or
    // `root` when given). An error ends the start-up.
    Result<void> start(std::string root = {});
    // Closes the server at program exit.
    void stop();
    // The address the toolbar's projects (ai false) or AI button opens;
    // none without a studio, when the desktop says studioUnavailableText.
    std::optional<std::string> startURL(bool ai) const;

  private:
    DesktopHooks hooks_;
    std::unique_ptr<App> app_;
};

}  // namespace scribolta::studio
