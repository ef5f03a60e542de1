/*
 * Builds a fake desktop platform with the real text-notes and clipboard features, recording
 * features for the rest, and a manual clock; each test calls startApp before it drives the app.
 * The helpers simulate choosing a tool, click-type-insert, drags, and counting the drawing hotkeys
 * that are registered.
 */
#pragma once
// A started desktop program on the in-memory platform with the real text
// notes and ink clipboard; the other features record what they are asked.

#include <gtest/gtest.h>

#include <memory>

#include "base/Clock.h"
#include "inkclip/DesktopEditCommands.h"
#include "platform/fake/FakePlatform.h"
#include "shell/Application.h"
#include "shell/RecordingFeatures.h"
#include "support/TempDir.h"
#include "textnotes/DesktopTextNotes.h"

namespace scribolta::testing {

class DesktopTest : public ::testing::Test {
  protected:
    // dir_ is declared before env_, so its path exists when XDG_DATA_HOME is pointed at it.
    DesktopTest() : env_("XDG_DATA_HOME", dir_.path().c_str()) {}

    void startApp() {
        shell::Features features{text,        clipboard,    rec.tracking,
                                 rec.capture, rec.notebook, rec.shared};
        app = std::make_unique<shell::application>(fake.ports(), features, clock);
        fake.hub_.attach(app.get());
        auto r = app->start();
        // On failure this returns only from startApp; the calling test goes on unless it checks
        // for fatal failures.
        ASSERT_TRUE(r.has_value()) << r.error().text();
    }

    void chooseTool(toolbar::CommandId id) { app->command(toolbar::idOf(id)); }

    // Clicks with the Text tool, types and presses Insert.
    void insertNote(platform::Point at, std::string_view typed) {
        chooseTool(toolbar::CommandId::Text);
        app->overlayMouseDown(at);
        app->overlayMouseUp(at);
        fake.textEditor.type(typed);
        fake.textEditor.press(platform::EditorAnswer::Insert);
    }

    // The first point presses, every later point moves with the button down, and the release lands
    // on the last point; path must not be empty.
    void drag(std::initializer_list<platform::Point> path) {
        auto it = path.begin();
        app->overlayMouseDown(*it);
        for (++it; it != path.end(); ++it) app->overlayMouseMove(*it, true);
        app->overlayMouseUp(*(path.end() - 1));
    }

    std::size_t drawingHotkeysRegistered() const {
        std::size_t n = 0;
        for (const auto& h : shell::kDrawingHotkeys)
            n += fake.hotkeys.registered.contains(idOf(h.id));
        return n;
    }

    TempDir dir_;
    ScopedEnv env_;
    platform::fake::FakeInstanceHub instances;
    platform::fake::FakePlatform fake{instances};
    shell::testing::RecordingFeatures rec;
    textnotes::DesktopTextNotes text{fake.ports()};
    inkclip::DesktopEditCommands clipboard{fake.clipboard};
    ManualClock clock;
    std::unique_ptr<shell::application> app;
};

}  // namespace scribolta::testing
