/*
 * Checks the overlay side of the shell against the fake platform: drawing and mouse modes, stroke
 * widths and point rules, rendering and partial presents, edit hotkeys, hiding, toolbar placement,
 * a refused present, status text and display changes. Each test starts the app and drives it
 * through numeric command and hotkey ids, drag and the overlay mouse calls. It then reads the fake
 * overlay's pixels, presented areas and flags, the fake toolbar and the registered hotkeys.
 */
#include <gmock/gmock.h>

#include "ShellFixture.h"

namespace scribolta::shell::testing {
namespace {

using ink::Tool;

// Fills every overlay pixel in drawing mode so the whole screen catches the mouse; in mouse mode
// no pixel holds it.
constexpr std::uint32_t kNearTransparent = 0x01000000;

TEST_F(ShellTest, DrawingModeCatchesTheMouseEverywhereAndMouseModeLetsItThrough) {
    startApp();
    app->command(101);
    EXPECT_EQ(app->mode, Tool::Chalk);
    EXPECT_FALSE(fake.overlay.clickThrough);
    EXPECT_TRUE(fake.overlay.crossCursor);
    EXPECT_EQ(countOnScreen(kNearTransparent), fake.overlay.screen.size());
    // Drawing mode registers extra hotkeys, 20 among them, which leaving it removes again.
    EXPECT_TRUE(fake.hotkeys.registered.contains(20));
    EXPECT_TRUE(fake.hotkeys.registered.contains(32));
    EXPECT_EQ(fake.toolbar.title(),
              "Scribolta · Disegna tenendo premuto il mouse · Esc torna al mouse");

    drag({{10, 10}, {40, 10}});
    // A selection made before leaving drawing mode is expected to be dropped on the way out.
    app->drawing.SelectAll();
    app->hotkey(20);  // Esc
    EXPECT_EQ(app->mode, Tool::Mouse);
    EXPECT_EQ(app->drawing.selected, 0);
    EXPECT_TRUE(fake.overlay.clickThrough);
    EXPECT_EQ(countOnScreen(kNearTransparent), 0u);
    EXPECT_FALSE(fake.hotkeys.registered.contains(20));
}

TEST_F(ShellTest, StrokesTakeToolWidthColourAndPoints) {
    startApp();
    struct Case {
        int command;
        double inkSize;
        Tool tool;
        double width;
    };
    const Case cases[] = {
        {101, 1, Tool::Chalk, 4},   {102, 1, Tool::Highlighter, 22}, {140, 1, Tool::Pencil, 2},
        {141, 2, Tool::Marker, 16}, {142, 1, Tool::Pen, 2.5},        {143, 0.5, Tool::Brush, 6.5},
        {144, 1, Tool::Eraser, 30},
    };
    for (const auto& c : cases) {
        // inkSize is set before the tool command, so each width read back is taken with it in
        // effect.
        app->inkSize = c.inkSize;
        app->command(c.command);
        drag({{100, 100}, {130, 120}});
        ASSERT_FALSE(app->drawing.Strokes.empty());
        const auto& s = app->drawing.Strokes.back();
        EXPECT_EQ(s.Tool, c.tool);
        EXPECT_EQ(s.Width, c.width);
        // Every tool gives the same colour here, the eraser included.
        EXPECT_EQ(s.Color, (ink::InkColor{255, 65, 85}));
    }
}

TEST_F(ShellTest, PointRules) {
    startApp();
    app->command(101);
    // A press and release without movement is a dot of two equal points.
    drag({{50, 60}, {50, 60}});
    EXPECT_EQ(app->drawing.Strokes.back().Points, (std::vector<ink::Point>{{50, 60}, {50, 60}}));

    // Moves closer than 0.6 pixels to the last point add nothing; the
    // release point is always added.
    app->overlayMouseDown({10, 10});
    // Overwriting the stored point sets the distance directly: from {10.3, 10.3} the move to {10,
    // 10} is about 0.42 pixels, under 0.6, so nothing is added.
    app->current->Points.back() = {10.3, 10.3};
    app->overlayMouseMove({10, 10}, true);
    EXPECT_EQ(app->current->Points.size(), 1u);
    app->overlayMouseMove({11, 10}, true);
    app->overlayMouseMove({12, 10}, false);  // button not down: ignored
    EXPECT_EQ(app->current->Points.size(), 2u);
    // The release at {11, 10} repeats the last kept point and is still added, giving 3.
    app->overlayMouseUp({11, 10});
    EXPECT_EQ(app->drawing.Strokes.back().Points.size(), 3u);

    // The limit itself: 0.54 pixels away adds nothing, 0.61 adds a point.
    struct Distance {
        ink::Point last;
        std::size_t points;
    };
    for (const auto& d :
         {Distance{{10.45, 10.3}, 1u}, Distance{{10.61, 10}, 2u}, Distance{{10, 9.39}, 2u}}) {
        app->overlayMouseDown({10, 10});
        app->current->Points.back() = d.last;
        app->overlayMouseMove({10, 10}, true);
        EXPECT_EQ(app->current->Points.size(), d.points) << d.last.X << "," << d.last.Y;
        // Dropping the stroke resets for the next case without committing it.
        app->overlayCaptureLost();
    }

    // An arrow keeps its first point; its tip follows and ends at the release.
    app->command(103);
    app->overlayMouseDown({0, 0});
    for (platform::Point p : {platform::Point{10, 10}, {20, 5}, {30, 40}})
        app->overlayMouseMove(p, true);
    EXPECT_EQ(app->current->Points, (std::vector<ink::Point>{{0, 0}, {30, 40}}));
    app->overlayMouseUp({31, 42});
    EXPECT_EQ(app->drawing.Strokes.back().Points.front(), (ink::Point{0, 0}));
    EXPECT_EQ(app->drawing.Strokes.back().Points.back(), (ink::Point{31, 42}));
}

TEST_F(ShellTest, ChalkAppearsAlongThePathAndUndoRemovesIt) {
    startApp();
    app->hotkey(3);  // Ctrl+Alt+1
    drag({{100, 100}, {200, 100}, {300, 150}});
    std::uint32_t onPath = fake.overlay.pixel(150, 100);
    EXPECT_NE(onPath, kNearTransparent);
    EXPECT_EQ(onPath >> 24, 245u) << std::hex << onPath;  // ink is 245/255 opaque
    app->hotkey(6);                                       // Ctrl+Alt+Z
    EXPECT_TRUE(app->drawing.Strokes.empty());
    // Undo redraws the area back to the empty overlay value.
    EXPECT_EQ(fake.overlay.pixel(150, 100), kNearTransparent);
}

TEST_F(ShellTest, PresentingAStrokeInProgressFollowsItsArea) {
    // One large 3840 by 2160 monitor, so a full-screen present would far exceed the 200-pixel
    // bound checked below.
    fake.screens.list = {{{0, 0, 3840, 2160}, {0, 0, 3840, 2120}, 96}};
    startApp();
    app->command(141);
    app->overlayMouseDown({1000, 1000});
    app->overlayMouseMove({1030, 1010}, true);
    // Cleared so only the two ticks' presents are counted.
    fake.overlay.presented.clear();
    app->timerTickNow();
    app->overlayMouseMove({1060, 1020}, true);
    app->timerTickNow();
    ASSERT_EQ(fake.overlay.presented.size(), 2u);
    for (const auto& r : fake.overlay.presented) {
        EXPECT_LT(r.width(), 200) << r.left << "," << r.top << " " << r.width() << "x"
                                  << r.height();
        EXPECT_LT(r.height(), 200);
    }
    // What is on screen equals what a full render gives.
    auto partial = fake.overlay.screen;
    // A full redraw must match, pixel for pixel, the screen built from the partial presents.
    app->markDirty();
    app->render();
    EXPECT_EQ(fake.overlay.screen, partial);
    app->timerTickNow();  // nothing dirty: nothing presented
    // The full render adds one present; the tick after it adds none.
    EXPECT_EQ(fake.overlay.presented.size(), 3u);
}

TEST_F(ShellTest, EditCommandsDuringAndAfterAStroke) {
    startApp();
    app->command(101);
    drag({{10, 10}, {50, 50}});
    drag({{60, 10}, {90, 50}});
    // Undo while drawing only drops the stroke in progress.
    app->overlayMouseDown({5, 5});
    app->overlayMouseMove({25, 5}, true);
    // With a stroke in progress the first undo only drops it; the second undoes a committed
    // stroke.
    app->hotkey(21);
    EXPECT_FALSE(app->current.has_value());
    EXPECT_EQ(app->drawing.Strokes.size(), 2u);
    app->hotkey(21);
    EXPECT_EQ(app->drawing.Strokes.size(), 1u);
    app->hotkey(22);  // Ctrl+Y
    EXPECT_EQ(app->drawing.Strokes.size(), 2u);
    app->hotkey(24);  // Delete: the last stroke when nothing is selected
    EXPECT_EQ(app->drawing.Strokes.size(), 1u);
    app->hotkey(25);  // Ctrl+Shift+Delete
    EXPECT_TRUE(app->drawing.Strokes.empty());
    // Losing the mouse capture drops the stroke in progress.
    app->overlayMouseDown({5, 5});
    app->overlayCaptureLost();
    // The release after the loss finds no stroke to commit.
    app->overlayMouseUp({9, 9});
    EXPECT_TRUE(app->drawing.Strokes.empty());
}

TEST_F(ShellTest, HidingKeepsTheInkAndReturnsToMouse) {
    startApp();
    app->command(101);
    drag({{100, 100}, {200, 100}});
    app->hotkey(1);  // Ctrl+Alt+G
    EXPECT_FALSE(fake.toolbar.shown());
    EXPECT_EQ(app->mode, Tool::Mouse);
    EXPECT_TRUE(fake.overlay.shown);
    EXPECT_EQ(app->drawing.Strokes.size(), 1u);
    // A non-zero pixel where the stroke lies shows its ink still drawn while the toolbar is
    // hidden.
    EXPECT_NE(fake.overlay.pixel(150, 100), 0u);
    app->hotkey(1);
    EXPECT_TRUE(fake.toolbar.shown());
    EXPECT_NE(fake.overlay.pixel(150, 100), 0u);
}

TEST_F(ShellTest, ToolbarOffEveryMonitorComesBackAt40) {
    // A saved position far outside the fake's monitors.
    writeSettings(R"({"X": 5000, "Y": 3000, "Positioned": true})");
    startApp();
    EXPECT_EQ(fake.toolbar.rect().left, 40);
    EXPECT_EQ(fake.toolbar.rect().top, 40);
}

TEST_F(ShellTest, RefusedPresentLeavesMouseModeAndSaysSo) {
    startApp();
    app->command(101);
    // The fake refuses the next present, which the drag's rendering triggers.
    fake.overlay.refusePresent = true;
    drag({{10, 10}, {20, 20}});
    EXPECT_EQ(app->mode, Tool::Mouse);
    EXPECT_FALSE(fake.overlay.shown);
    EXPECT_TRUE(fake.overlay.clickThrough);
    EXPECT_FALSE(fake.hotkeys.registered.contains(20));
    EXPECT_EQ(fake.toolbar.title(),
              "Scribolta · Disegno non disponibile. Chiudi e riapri Scribolta.");
}

TEST_F(ShellTest, StatusTextFollowsModeAndPrivacy) {
    startApp();
    EXPECT_EQ(fake.toolbar.title(),
              "Scribolta · Ctrl+Alt+G: barra · nascondi la barra per condividere");
    // Command 113 toggles privacy, which starts on: the first press turns it off without a
    // message.
    app->command(113);
    EXPECT_FALSE(app->isPrivate);
    EXPECT_FALSE(fake.toolbar.checked(113));
    EXPECT_EQ(fake.toolbar.title(), "Scribolta · Ctrl+Alt+G: barra · barra visibile nella cattura");
    EXPECT_TRUE(fake.shell.told.empty());
    // Turning it back on warns through the shell exactly once.
    app->command(113);
    // No capture exclusion on this platform: the user is warned.
    ASSERT_EQ(fake.shell.told.size(), 1u);
    EXPECT_THAT(
        fake.shell.told[0].second,
        ::testing::StartsWith("Privacy is selected, but X11 desktops cannot exclude windows"));
}

TEST_F(ShellTest, DisplayChangeWhileHostingEndsTheSessionAndEmptiesTheInk) {
    startApp();
    app->command(101);
    drag({{10, 10}, {50, 50}});
    rec.shared.currentRole = sharedview::Role::Hosting;
    // A second monitor right of the first; while hosting, the change stops the session.
    fake.screens.list.push_back({{1920, 0, 3200, 1024}, {1920, 0, 3200, 1000}, 96});
    app->displayChanged();
    EXPECT_EQ(rec.shared.stops, 1);
    EXPECT_EQ(app->mode, Tool::Mouse);
    EXPECT_TRUE(app->drawing.Strokes.empty());
    // The drawing takes the new 3200-pixel width spanning both monitors.
    EXPECT_EQ(app->drawing.Width, 3200);
    EXPECT_EQ(fake.overlay.geometry, (platform::Rect{0, 0, 3200, 1080}));
}

}  // namespace
}  // namespace scribolta::shell::testing
