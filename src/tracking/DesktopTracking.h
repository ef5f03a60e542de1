#pragma once
// Tracking on the desktop's windows: binds strokes to the window under
// them, follows its content from the timer with searches on a background
// task, watches desktop-wide input for navigation and screenshots, and
// passes the overlay's wheel on to the window below.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/Clock.h"
#include "platform/TrackingPorts.h"
#include "screenanchor/Frame.h"
#include "tracking/ResultQueue.h"
#include "tracking/SearchTask.h"
#include "tracking/TrackedView.h"
#include "tracking/Tracking.h"

namespace scribolta::tracking {

inline constexpr std::int64_t kFastTickMs = 75;
inline constexpr std::int64_t kIdleTickMs = 180;
inline constexpr std::int64_t kRecentInputMs = 450;
inline constexpr std::int64_t kWidePassMs = 1800;
inline constexpr std::int64_t kMissToleranceMs = 240;
inline constexpr std::int64_t kIntentLifetimeMs = 120000;
inline constexpr double kReuseDistance = 160;

struct trackingRuntime {
    std::vector<std::unique_ptr<trackedView>> views;  // never shortened
    bool hooksInstalled = false;
    std::uint64_t navigation = 0;
    std::int64_t last = 0;
    std::int64_t lastWide = 0;
    std::int64_t lastInput = 0;
    bool busy = false;
    std::shared_ptr<ResultQueue> results;
    captureIntent intent;
    platform::WindowId lastTarget = 0;
    std::size_t wideCursor = 0;
};

// A client area and whether it is large enough to track.
struct windowArea {
    ink::rect area;
    bool ok = false;
};

struct trackingFrame {
    std::shared_ptr<const screenanchor::Frame> frame;
    bool ok = false;
};

class DesktopTracking final : public Tracking, private platform::InputWatchEvents {
  public:
    DesktopTracking(platform::TrackingPorts ports, const Clock& clock,
                    std::unique_ptr<SearchLauncher> launcher = std::make_unique<ThreadLauncher>());
    ~DesktopTracking() override;
    DesktopTracking(const DesktopTracking&) = delete;
    DesktopTracking& operator=(const DesktopTracking&) = delete;

    // ---- the feature interface ----
    void attachScreenStroke(ink::Stroke& stroke) override;
    void trackingTick(std::int64_t nowMillis) override;
    void screenSaveStarted() override { ++tracking.navigation; }
    void installScreenHooks(TrackingDesk& desk) override;
    void removeScreenHooks() override;
    void forwardWheel(int screenX, int screenY, int delta, WheelAxis axis) override;

    // ---- the loop ----
    platform::WindowId contentWindow(std::int32_t x, std::int32_t y);
    windowArea contentArea(platform::WindowId window);
    trackingFrame captureTrackingFrame(const ink::rect& area);
    void screenNavigation();
    void applyTracking(std::uint64_t navigation);
    void screenshotClipboardChanged();

    trackingRuntime tracking;

  private:
    // ---- what the desktop-wide input watch reports ----
    void buttonReleased(platform::Point screen) override;
    void wheelTurned(platform::Point screen) override;
    void navigationKey() override;
    void screenshotKey(std::uint32_t clipboardSequence) override;
    void clipboardChanged() override { screenshotClipboardChanged(); }

    void navigationInput(std::optional<platform::Point> screen);
    platform::WindowId targetWindow();
    bool loopPaused() const;
    void startSearch(std::vector<job> jobs, bool wide);
    // The anchored point of a view in frame pixels of `area`'s frame.
    screenanchor::Point framePoint(const trackedView& v, const ink::rect& area,
                                   const screenanchor::Frame& f) const;

    platform::TrackingPorts ports_;
    const Clock& clock_;
    std::unique_ptr<SearchLauncher> launcher_;
    TrackingDesk* desk_ = nullptr;
    // Lets a result message that arrives after the feature is gone do nothing.
    std::shared_ptr<DesktopTracking*> self_;
};

}  // namespace scribolta::tracking
