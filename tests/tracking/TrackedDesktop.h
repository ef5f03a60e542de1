#pragma once
// The desktop shell with real tracking on a fake desktop of other programs'
// windows showing screen-like content. Searches run inline (or when the test
// says), so every tick is deterministic.

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakePlatform.h"
#include "screenanchor/SyntheticScreens.h"
#include "shell/Application.h"
#include "support/TempDir.h"
#include "tracking/DesktopTracking.h"

namespace scribolta::tracking {

// Runs each search at once, or keeps it for the test to run later.
class TestLauncher final : public SearchLauncher {
  public:
    void launch(std::function<void(std::stop_token)> task) override {
        if (hold)
            held = std::move(task);
        else
            task(std::stop_token{});
    }
    void runHeld() {
        auto task = std::move(held);
        held = nullptr;
        if (task) task(std::stop_token{});
    }
    bool hold = false;
    std::function<void(std::stop_token)> held;
};

// 0xFFRRGGBB pixels of a synthetic canvas.
inline std::vector<std::uint32_t> colourOf(const screenanchor::synthetic::Canvas& c) {
    std::vector<std::uint32_t> out(c.grey.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = 0xFF000000u | c.grey[i] * 0x010101u;
    return out;
}

// Stands in for saving the screen: the save's start and end.
class SavingCapture final : public capture::ScreenCapture {
  public:
    void saveScreenPNG(capture::SaveSteps& steps) override {
        steps.beginSaving();
        steps.endSaving();
    }
};

// The desktop, the program on it and the steps of a user; shared by the
// tests and the benchmarks.
struct TrackedDesktop {
    TrackedDesktop() : env_("XDG_DATA_HOME", dir_.path().c_str()) {}

    void startApp() {
        auto l = std::make_unique<TestLauncher>();
        launcher = l.get();
        tracking = std::make_unique<DesktopTracking>(
            platform::TrackingPorts{desktop, desktop, desktop, desktop, fake.loop}, clock,
            std::move(l));
        app = std::make_unique<shell::application>(
            fake.ports(), shell::Features{text, clipboard, *tracking, capture, notebook, shared},
            clock);
        fake.hub_.attach(app.get());
        if (!app->start()) std::abort();
        desktop.overlay = &fake.overlay;
        desktop.toolbar = &fake.toolbar;
    }

    // A window of another program showing `content` from its top-left.
    platform::WindowId openPage(screenanchor::synthetic::Content content, platform::Rect frame,
                                std::string title = "Pagina - Browser", std::uint32_t seed = 7,
                                std::uint32_t pid = 1000) {
        const auto canvas = screenanchor::synthetic::makeCanvas(content, seed, 2600, 2600);
        platform::fake::FakeWindow w;
        w.pid = pid;
        w.title = std::move(title);
        w.frame = frame;
        w.content = colourOf(canvas);
        w.contentW = canvas.W;
        w.contentH = canvas.H;
        w.scrollX = w.scrollY = 600;
        const auto id = desktop.open(std::move(w));
        desktop.active = id;
        return id;
    }

    void pen() { app->command(toolbar::idOf(toolbar::CommandId::Pen)); }
    void mouse() { app->command(toolbar::idOf(toolbar::CommandId::Mouse)); }

    // A short stroke from `at`, overlay pixels; the stroke the drawing got.
    const ink::Stroke& draw(platform::Point at) {
        app->overlayMouseDown(at);
        app->overlayMouseMove({at.x + 30, at.y + 6}, true);
        app->overlayMouseUp({at.x + 60, at.y});
        return app->drawing.Strokes.back();
    }

    // One tracking round: the timer after `ms`, the search, its results.
    void tick(int ms = 200) {
        clock.advance(std::chrono::milliseconds(ms));
        app->timerTick(fake.loop.timers.begin()->first);
        fake.loop.runPending();
    }

    scribolta::testing::TempDir dir_;
    scribolta::testing::ScopedEnv env_;
    platform::fake::FakeInstanceHub instances;
    platform::fake::FakePlatform fake{instances};
    platform::fake::FakeDesktop desktop;
    ManualClock clock;
    textnotes::TextNotes text;
    inkclip::EditCommands clipboard;
    SavingCapture capture;
    notebook::Notebook notebook;
    sharedview::SharedView shared;
    TestLauncher* launcher = nullptr;
    std::unique_ptr<DesktopTracking> tracking;
    std::unique_ptr<shell::application> app;
};

}  // namespace scribolta::tracking
