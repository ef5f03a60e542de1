/*
 * Start-up tests: how the settings file sets colour, privacy and toolbar place, what a successful
 * start shows, which screen sizes stop the start, and how runProgram handles a second copy, the
 * --quit switch and failures it reports to the user. ShellTest cases build the application through
 * startApp; ProgramTest cases go through runProgram, which does its own start, clean-up and
 * reporting. Failures are read from fake.shell.told, and each one still makes runProgram return 0.
 */
#include <gmock/gmock.h>

#include "ShellFixture.h"
#include "shell/Program.h"

namespace scribolta::shell::testing {
namespace {

struct SettingsCase {
    const char* name;
    // nullptr means no settings file is written for the case.
    const char* file;  // nullptr: no file
    int color;
    bool isPrivate;
    platform::Point barAt;
};

TEST_F(ShellTest, SettingsFileDecidesColourPrivacyAndPlace) {
    // Without a saved place the bar is centred, 1920 / 2 − 370 = 590, at y 50; a colour out of
    // range is clamped to 0 or 3; a missing Private means true; X alone is ignored unless
    // Positioned is true; a wrongly typed Color is skipped while the other members still apply.
    const SettingsCase cases[] = {
        {"missing", nullptr, 0, true, {1920 / 2 - 370, 50}},
        {"color above range", R"({"Color": 7})", 3, true, {590, 50}},
        {"color below range", R"({"Color": -2})", 0, true, {590, 50}},
        {"no Private member", R"({"Color": 1, "X": 5})", 1, true, {590, 50}},
        {"private off", R"({"Private": false})", 0, false, {590, 50}},
        {"not JSON", "garbage{", 0, true, {590, 50}},
        {"wrong type skipped",
         R"({"Color": "2", "Private": false, "X": 300, "Y": 200, "Positioned": true})",
         0,
         false,
         {300, 200}},
        {"saved place",
         R"({"X": 812, "Y": 50, "Positioned": true, "Color": 2, "Private": true})",
         2,
         true,
         {812, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the folder stops one case's file, or what cleanup saved, from reaching the next
        // case.
        std::filesystem::remove_all(dir_.path() + "/ScriboltaBeta");
        if (c.file) writeSettings(c.file);
        fake.toolbar = {};
        startApp();
        EXPECT_EQ(app->color, c.color);
        EXPECT_EQ(app->isPrivate, c.isPrivate);
        // The colour buttons are numbered 120 plus the colour.
        EXPECT_TRUE(fake.toolbar.checked(120 + c.color));
        EXPECT_EQ((platform::Point{fake.toolbar.rect().left, fake.toolbar.rect().top}), c.barAt);
        // Cleans up each run before the next startApp replaces the application.
        app->cleanup();
    }
}

TEST_F(ShellTest, SaveWritesTheIndentedFormOverAnInvalidFile) {
    writeSettings("not json at all");
    startApp();
    fake.toolbar.move({812, 50});
    // Command 122 picks colour 2, and the save replaces the invalid file with the two-space
    // indented form holding the bar's new place.
    app->command(122);
    EXPECT_EQ(readSettings(),
              "{\n  \"X\": 812,\n  \"Y\": 50,\n  \"Positioned\": true,\n  \"Color\": 2,\n  "
              "\"Private\": true\n}");
}

TEST_F(ShellTest, StartShowsTheToolbarInMouseModeWithItsButtonsHotkeysAndTray) {
    startApp();
    EXPECT_TRUE(app->ready);
    EXPECT_TRUE(fake.toolbar.shown());
    // The toolbar creates 30 buttons, in creationOrder.
    EXPECT_EQ(fake.toolbar.creationOrder.size(), 30u);
    EXPECT_EQ(fake.toolbar.buttons.at(113).label, "Barra riservata nella condivisione");
    EXPECT_EQ(fake.toolbar.buttons.at(140).tooltip, "Matita");
    EXPECT_TRUE(fake.toolbar.checked(100));
    EXPECT_TRUE(fake.toolbar.checked(113));
    EXPECT_EQ(fake.toolbar.title(),
              "Scribolta · Ctrl+Alt+G: barra · nascondi la barra per condividere");
    EXPECT_TRUE(fake.shell.trayShown);
    EXPECT_EQ(fake.shell.trayTip, "Scribolta Beta 1.9.5 · disegna sullo schermo");
    // Hotkeys 1 to 9 are registered and 20 is not.
    for (int id = 1; id <= 9; ++id) EXPECT_TRUE(fake.hotkeys.registered.contains(id)) << id;
    EXPECT_FALSE(fake.hotkeys.registered.contains(20));
    EXPECT_TRUE(fake.overlay.shown);
    EXPECT_TRUE(fake.overlay.clickThrough);
    EXPECT_EQ(fake.overlay.geometry, (platform::Rect{0, 0, 1920, 1080}));
    // Exactly one timer, firing every 33 ms.
    ASSERT_EQ(fake.loop.timers.size(), 1u);
    EXPECT_EQ(fake.loop.timers.begin()->second, std::chrono::milliseconds(33));
}

TEST_F(ShellTest, HotkeyOwnedByAnotherProgramIsNotReported) {
    // Ctrl+Alt+G is hotkey 1: it alone is left unregistered, and the user is not told about it.
    fake.hotkeys.ownedElsewhere.insert({platform::Ctrl | platform::Alt, platform::Key::G});
    startApp();
    EXPECT_FALSE(fake.hotkeys.registered.contains(1));
    EXPECT_TRUE(fake.hotkeys.registered.contains(2));
    EXPECT_TRUE(fake.shell.told.empty());
}

TEST_F(ShellTest, UnsupportedScreenSizesEndTheStart) {
    struct Case {
        platform::Rect screen;
        const char* error;
    };
    // Both a zero width and an oversized screen stop the start, and the message gives width ×
    // height.
    const Case cases[] = {
        {{0, 0, 0, 1080}, "dimensioni schermo non supportate: 0 × 1080"},
        {{0, 0, 20000, 5001}, "dimensioni schermo non supportate: 20000 × 5001"},
    };
    for (const auto& c : cases) {
        fake.screens.list = {{c.screen, c.screen, 96}};
        // Built without startApp, so no settings are read; start alone must fail.
        app = std::make_unique<application>(fake.ports(), rec.features(), clock);
        auto r = app->start();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().text(), c.error);
    }
}

class ProgramTest : public ShellTest {};

TEST_F(ProgramTest, SecondCopyForwardsItsLinkBeforeShowAndShowsNothing) {
    // Holding the instance lock makes this fake the running first copy; the second copy delivers
    // its link and then "show", in that order, and creates no windows.
    ASSERT_TRUE(fake.instance.acquire().has_value());  // a first copy runs
    platform::fake::FakePlatform second(instances);
    EXPECT_EQ(runProgram(second.ports(), rec.features(), {"scribolta://link?code=1"}), 0);
    EXPECT_EQ(instances.delivered,
              (std::vector<std::string>{"link scribolta://link?code=1", "show"}));
    EXPECT_FALSE(second.toolbar.exists());
    EXPECT_FALSE(second.overlay.shown);
}

TEST_F(ProgramTest, QuitSwitchWithAndWithoutARunningCopy) {
    platform::fake::FakePlatform lonely(instances);
    EXPECT_EQ(runProgram(lonely.ports(), rec.features(), {"--quit"}), 0);
    EXPECT_TRUE(instances.delivered.empty());
    EXPECT_FALSE(instances.owner.has_value());  // --quit never takes the lock

    // The running copy: its loop ends when the quit message arrives, and its
    // clean-up writes the toolbar's place.
    platform::fake::FakeInstanceHub hub;
    // Both fakes share this hub, so the quitter reaches the running copy.
    platform::fake::FakePlatform running(hub);
    platform::fake::FakePlatform quitter(hub);
    // The posted task runs inside the running copy's loop: it moves the bar, then sends quit from
    // a second program.
    running.loop.post([&] {
        running.toolbar.move({700, 40});
        EXPECT_EQ(runProgram(quitter.ports(), rec.features(), {"--quit"}), 0);
    });
    // Returns once quit ends the loop; its clean-up removes the toolbar and saves the place (700,
    // 40).
    EXPECT_EQ(runProgram(running.ports(), rec.features(), {}), 0);
    EXPECT_EQ(hub.delivered, (std::vector<std::string>{"quit"}));
    EXPECT_FALSE(running.toolbar.exists());
    EXPECT_THAT(readSettings(),
                ::testing::HasSubstr("\"X\": 700,\n  \"Y\": 40,\n  \"Positioned\": true"));
}

TEST_F(ProgramTest, StartFailureIsToldAndCleansUp) {
    // A negative width fails the start, which is told once under the title "ScriboltaBeta", with
    // no toolbar or tray left behind.
    fake.screens.list = {{{0, 0, -5, 10}, {0, 0, -5, 10}, 96}};
    EXPECT_EQ(runProgram(fake.ports(), rec.features(), {}), 0);
    ASSERT_EQ(fake.shell.told.size(), 1u);
    EXPECT_EQ(fake.shell.told[0].first, "ScriboltaBeta");
    EXPECT_EQ(fake.shell.told[0].second,
              "Avvio non riuscito: dimensioni schermo non supportate: -5 × 10");
    EXPECT_FALSE(fake.toolbar.exists());
    EXPECT_FALSE(fake.shell.trayShown);
}

TEST_F(ProgramTest, WindowsTheServerDidNotMakeAreTold) {
    struct Case {
        std::string* error;
        const char* told;
    };
    const Case cases[] = {
        {&fake.overlay.creationError, "Avvio non riuscito: maschera trasparente: nessuna finestra"},
        {&fake.toolbar.creationError, "Avvio non riuscito: barra strumenti: nessuna finestra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        // Both errors and the told list are reset each round, so only the case's window fails.
        fake.overlay.creationError.clear();
        fake.toolbar.creationError.clear();
        fake.shell.told.clear();
        *c.error = "nessuna finestra";
        EXPECT_EQ(runProgram(fake.ports(), rec.features(), {}), 0);
        ASSERT_EQ(fake.shell.told.size(), 1u);
        EXPECT_EQ(fake.shell.told[0].second, c.told);
        EXPECT_FALSE(fake.toolbar.shown());
        EXPECT_FALSE(fake.overlay.shown);
        EXPECT_FALSE(fake.shell.trayShown);
    }
}

TEST_F(ProgramTest, LockFailureIsTold) {
    // A failed lock is told with its own message rather than passed to another copy.
    instances.lockFails = true;
    EXPECT_EQ(runProgram(fake.ports(), rec.features(), {}), 0);
    ASSERT_EQ(fake.shell.told.size(), 1u);
    EXPECT_EQ(fake.shell.told[0].second, "Impossibile avviare la barra: accesso negato");
}

}  // namespace
}  // namespace scribolta::shell::testing
