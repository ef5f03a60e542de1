/*
 * A test fixture that starts the real application on the in-memory platform with recording
 * features and a manual clock, with XDG_DATA_HOME pointed at a temporary folder so the settings
 * file is read and written there. Tests may call writeSettings before startApp, then drive app and
 * check the fake platform and the recorded calls.
 */
#pragma once
// A started desktop program on the in-memory platform, with its user data
// folder in a temporary folder.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "RecordingFeatures.h"
#include "base/Clock.h"
#include "platform/fake/FakePlatform.h"
#include "shell/Application.h"
#include "support/TempDir.h"

namespace scribolta::shell::testing {

class ShellTest : public ::testing::Test {
  protected:
    // env_ is set from dir_, which is declared before it and so is already built.
    ShellTest() : env_("XDG_DATA_HOME", dir_.path().c_str()) {}

    // Builds the application, reads the settings as the entry does, starts.
    void startApp() {
        app = std::make_unique<application>(fake.ports(), rec.features(), clock);
        fake.hub_.attach(app.get());
        settings loaded;
        (void)loadSettings(loaded);
        app->applySettings(loaded);
        auto r = app->start();
        ASSERT_TRUE(r.has_value()) << r.error().text();
    }

    void writeSettings(const std::string& text) {
        std::filesystem::create_directories(dir_.path() + "/ScriboltaBeta");
        std::ofstream(dir_.path() + "/ScriboltaBeta/settings.json") << text;
    }

    std::string readSettings() {
        std::ifstream in(dir_.path() + "/ScriboltaBeta/settings.json");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The path must not be empty: its first point is the press, and its last point is both the
    // final move and the release.
    void drag(std::initializer_list<platform::Point> path) {
        auto it = path.begin();
        app->overlayMouseDown(*it);
        for (++it; it != path.end(); ++it) app->overlayMouseMove(*it, true);
        app->overlayMouseUp(*(path.end() - 1));
    }

    std::size_t countOnScreen(std::uint32_t value) {
        return static_cast<std::size_t>(
            std::count(fake.overlay.screen.begin(), fake.overlay.screen.end(), value));
    }

    // Member order matters: the folder and environment come before the platform and application
    // that read them.
    scribolta::testing::TempDir dir_;
    scribolta::testing::ScopedEnv env_;
    platform::fake::FakeInstanceHub instances;
    platform::fake::FakePlatform fake{instances};
    RecordingFeatures rec;
    ManualClock clock;
    std::unique_ptr<application> app;
};

}  // namespace scribolta::shell::testing
