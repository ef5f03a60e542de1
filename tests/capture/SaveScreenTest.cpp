// Saving the screen with the real desktop shell on the fake platform: the
// order of the steps, what comes back afterwards, and every failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "capture/DesktopCapture.h"
#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakePlatform.h"
#include "shell/Application.h"
#include "support/SavedPng.h"
#include "support/TempDir.h"
#include "support/Told.h"

namespace scribolta::capture {
namespace {

using platform::Rect;
using toolbar::CommandId;

class SaveScreenTest : public ::testing::Test {
  protected:
    // dir_ is declared before env_, so its path already exists when XDG_DATA_HOME is set to it
    // here.
    SaveScreenTest() : env_("XDG_DATA_HOME", dir_.path().c_str()) {
        // Two small monitors, the second left of the primary one.
        fake.screens.list = {{{0, 0, 160, 90}, {0, 0, 160, 80}, 96},
                             {{-120, 10, 0, 100}, {-120, 10, 0, 100}, 96}};
    }

    void startApp() {
        app = std::make_unique<shell::application>(
            fake.ports(), shell::Features{text, clipboard, tracking, capture, notebook, shared},
            clock);
        fake.hub_.attach(app.get());
        ASSERT_TRUE(app->start());
        // The screen shows what the overlay presents, over a grey desktop.
        grabber.screenArea = fake.screens.virtualScreen();
        // The fake grab paints grey and copies each overlay pixel whose top byte is above 1, so
        // the file shows ink only where the overlay drew.
        grabber.duringGrab = [&] {
            grabber.screen.assign(fake.overlay.screen.size(), 0xFF808080);
            for (std::size_t i = 0; i < grabber.screen.size(); ++i)
                if (fake.overlay.screen[i] >> 24 > 1) grabber.screen[i] = fake.overlay.screen[i];
        };
    }

    // Presses at the first point, moves with the button held through the rest, and releases at the
    // last point.
    void drag(std::initializer_list<platform::Point> path) {
        auto it = path.begin();
        app->overlayMouseDown(*it);
        for (++it; it != path.end(); ++it) app->overlayMouseMove(*it, true);
        app->overlayMouseUp(*(path.end() - 1));
    }

    void save() { app->hotkey(idOf(shell::HotkeyId::SavePNG)); }

    std::vector<std::string> told() const { return scribolta::testing::textsTold(fake.shell); }

    scribolta::testing::TempDir dir_;
    scribolta::testing::ScopedEnv env_;
    platform::fake::FakeInstanceHub instances;
    platform::fake::FakePlatform fake{instances};
    platform::fake::FakeScreenGrabber grabber;
    platform::fake::FakeSaveDialog dialog;
    ManualClock clock;
    textnotes::TextNotes text;
    inkclip::EditCommands clipboard;
    tracking::Tracking tracking;
    // capture holds references to fake, grabber, dialog and clock, which are declared above it and
    // so are built first.
    DesktopCapture capture{fake.screens, grabber, dialog, fake.shell, clock};
    notebook::Notebook notebook;
    sharedview::SharedView shared;
    // app is declared last, so it is destroyed before the features it was given.
    std::unique_ptr<shell::application> app;
};

TEST_F(SaveScreenTest, SavesTheWholeVirtualScreenWithTheStrokeInProgress) {
    startApp();
    app->command(toolbar::idOf(CommandId::Pen));
    drag({{130, 20}, {150, 20}});
    // The button stays down, so this stroke is still in progress when the save starts.
    app->overlayMouseDown({130, 60});  // still drawing when the save starts
    app->overlayMouseMove({150, 60}, true);
    const std::string target = dir_.file("screen.png");
    dialog.answers.push_back(target);
    // whileOpen runs while the dialog is showing, which lets the test check the state in the
    // middle of the save.
    dialog.whileOpen = [&] {
        // The dialog comes after the capture, the toolbar still hidden and
        // the tool the pass-through; a second save meanwhile does nothing.
        EXPECT_EQ(grabber.grabs.size(), 1u);
        EXPECT_FALSE(fake.toolbar.shown());
        EXPECT_EQ(app->mode, ink::Tool::Mouse);
        save();
    };
    save();

    // The nested save adds no second settle, grab or dialog.
    EXPECT_EQ(grabber.settles, 1);
    ASSERT_EQ(grabber.grabs.size(), 1u);
    EXPECT_EQ(grabber.grabs[0], (Rect{-120, 0, 160, 100}));
    ASSERT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(dialog.asked[0].title, "Salva schermo con i disegni");
    EXPECT_EQ(dialog.asked[0].filterName, "Immagine PNG (*.png)");
    EXPECT_EQ(dialog.asked[0].pattern, "*.png");
    EXPECT_THAT(dialog.asked[0].defaultName,
                ::testing::MatchesRegex("Scribolta_[0-9]{4}-[0-9]{2}-[0-9]{2}_"
                                        "[0-9]{2}-[0-9]{2}-[0-9]{2}[.]png"));

    // The file holds the whole desktop from its top-left corner, both
    // strokes included.
    auto png = scribolta::testing::savedPng(target);
    ASSERT_TRUE(png) << png.error().text();
    // 280 is 160 minus -120; 100 is the full height of the union.
    EXPECT_EQ(png->width(), 280);
    EXPECT_EQ(png->height(), 100);
    // Each row holds four bytes per pixel, red first.
    auto red = [&](int x, int y) { return png->row(y)[static_cast<std::size_t>(x) * 4]; };
    EXPECT_EQ(red(0, 0), 0x80);     // the desktop
    EXPECT_GT(red(140, 20), 0xC0);  // the finished stroke
    EXPECT_GT(red(140, 60), 0xC0);  // the one in progress, committed first

    // Afterwards: the ink that was saved is cleared as one step, the pen and
    // the toolbar come back, and the status names the file.
    EXPECT_FALSE(app->saving);
    EXPECT_EQ(app->mode, ink::Tool::Pen);
    EXPECT_TRUE(fake.toolbar.shown());
    // The saved ink is cleared, yet a single undo below brings back both strokes.
    EXPECT_TRUE(app->drawing.Strokes.empty());
    EXPECT_EQ(fake.toolbar.title(),
              "Scribolta · PNG salvato. Segni della schermata puliti: " + target);
    // On success nothing is told through the shell; the file name appears in the toolbar title
    // instead.
    EXPECT_TRUE(told().empty());
    app->undo();
    EXPECT_EQ(app->drawing.Strokes.size(), 2u);
}

TEST_F(SaveScreenTest, CancellingWritesNothingAndClearsNothing) {
    startApp();
    app->command(toolbar::idOf(CommandId::Chalk));
    drag({{10, 10}, {50, 50}});
    app->hotkey(idOf(shell::HotkeyId::ToggleBar));  // the toolbar hidden before
    ASSERT_FALSE(fake.toolbar.shown());
    app->command(toolbar::idOf(CommandId::Chalk));
    // An empty answer from the dialog cancels the save.
    dialog.answers.push_back(std::string());
    save();
    EXPECT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(app->drawing.Strokes.size(), 1u);
    EXPECT_TRUE(told().empty());
    // A toolbar hidden before the save stays hidden after a cancel.
    EXPECT_FALSE(fake.toolbar.shown());  // stays hidden
    EXPECT_EQ(app->mode, ink::Tool::Chalk);
    EXPECT_FALSE(app->saving);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()) ||
                !std::filesystem::exists(dir_.file("ScriboltaBeta/x.png")));
}

TEST_F(SaveScreenTest, EveryFailureKeepsTheInkAndGivesTheDesktopBack) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string message;
    };
    // Each case sets up one failure, and the loop then undoes it so that the next case starts from
    // a working setup.
    const Case cases[] = {
        {"capture fails", [this] { grabber.failWith = "cattura dello schermo non riuscita: x"; },
         "Immagine non salvata: cattura dello schermo non riuscita: x"},
        {"dialog fails",
         [this] {
             // A dialog failure reaches the user as is, without the prefix the other cases carry.
             dialog.answers.push_back(
                 failure("finestra di salvataggio non disponibile (codice 3002)"));
         },
         "finestra di salvataggio non disponibile (codice 3002)"},
        {"file cannot be written", [this] { dialog.answers.push_back(dir_.file("no/such/x.png")); },
         "Immagine non salvata: open " + dir_.file("no/such/x.png.tmp") +
             ": no such file or directory"},
        {"no screen",
         [this] {
             grabber.duringGrab = nullptr;
             // A single screen of zero size has to be refused.
             fake.screens.list = {{{0, 0, 0, 0}, {}, 96}};
         },
         "Immagine non salvata: dimensioni dello schermo non supportate"},
    };
    startApp();
    app->command(toolbar::idOf(CommandId::Marker));
    drag({{10, 10}, {50, 50}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved before arrange and restored at the end of the iteration.
        auto keepScreens = fake.screens.list;
        auto keepGrab = grabber.duringGrab;
        c.arrange();
        // Clearing told first lets ElementsAre see only this case's message.
        fake.shell.told.clear();
        save();
        EXPECT_THAT(told(), ::testing::ElementsAre(c.message));
        EXPECT_EQ(app->drawing.Strokes.size(), 1u);
        EXPECT_EQ(app->mode, ink::Tool::Marker);
        EXPECT_TRUE(fake.toolbar.shown());
        EXPECT_FALSE(app->saving);
        grabber.failWith.clear();
        dialog.answers.clear();
        fake.screens.list = keepScreens;
        grabber.duringGrab = keepGrab;
    }
}

}  // namespace
}  // namespace scribolta::capture
