// Desktop-wide input: navigation elsewhere, the wheel passed on from the
// overlay, and screenshots that clear the ink they caught.
#include <gmock/gmock.h>

#include "tracking/TrackingFixture.h"

namespace scribolta::tracking {
namespace {

using platform::Rect;
using screenanchor::synthetic::Content;

class InputWatchTest : public TrackingFixture {};

// Each case resets lastInput to 0, so a nonzero value after the input shows that it counted as
// navigation; pen() selects the drawing tool and mouse() the pass-through one.
TEST_F(InputWatchTest, ClicksAndKeysCountAsNavigationOnlyWithThePassThroughTool) {
    startApp();
    ASSERT_NE(desktop.events, nullptr);
    auto& events = *desktop.events;
    const auto bar = fake.toolbar.rect();
    struct Case {
        const char* what;
        bool drawingTool;
        std::function<void()> input;
        bool counts;
    } cases[] = {
        {"release elsewhere", false,
         [&] {
             events.buttonReleased({1500, 900});
         },
         true},
        {"wheel elsewhere", false,
         [&] {
             events.wheelTurned({1500, 900});
         },
         true},
        {"navigation key", false, [&] { events.navigationKey(); }, true},
        {"release on the toolbar", false,
         [&] {
             // Five pixels inside the toolbar's own rectangle, so the release lands on the
             // program's toolbar rather than on another window.
             events.buttonReleased({bar.left + 5, bar.top + 5});
         },
         false},
        {"release while drawing", true,
         [&] {
             events.buttonReleased({1500, 900});
         },
         false},
        {"key while drawing", true, [&] { events.navigationKey(); }, false},
    };
    for (const Case& c : cases) {
        c.drawingTool ? pen() : mouse();
        tracking->tracking.lastInput = 0;
        clock.advance(std::chrono::milliseconds(10));
        c.input();
        EXPECT_EQ(tracking->tracking.lastInput != 0, c.counts) << c.what;
    }
    // Navigation makes the loop tick every 75 ms instead of 180.
    openPage(Content::Text, {100, 100, 804, 544});
    pen();
    draw({300, 300});
    // This first round remembers the content under the new stroke, so the grab count that follows
    // starts after the anchor exists.
    tick();
    const int grabs = desktop.grabCount;
    mouse();
    events.navigationKey();
    // 80 ms is past the 75 ms navigation interval but short of the usual 180, so exactly one extra
    // grab appears only if navigation sped the loop up.
    tick(80);
    EXPECT_EQ(desktop.grabCount, grabs + 1);
}

TEST_F(InputWatchTest, TheWheelOverTheOverlayScrollsThePageBelowAndTheInkFollows) {
    startApp();
    const auto page = openPage(Content::Text, {100, 100, 804, 544});
    pen();
    const auto pose = draw({300, 300}).anchor;
    tick();
    app->overlayWheel({400, 300}, -240, false);  // two steps towards the user
    ASSERT_EQ(desktop.forwards.size(), 1u);
    EXPECT_EQ(desktop.forwards[0].window, page);
    EXPECT_EQ(desktop.forwards[0].screen, (platform::Point{400, 300}));
    // openPage starts every page at scrollY 600, so 680 means the wheel scrolled the page 80
    // pixels down.
    EXPECT_EQ(desktop.window(page).scrollY, 680);
    tick(80);
    EXPECT_TRUE(pose->visible);
    // The ink's offset of -80 mirrors the page's scroll of +80, found by the round 80 ms later.
    EXPECT_EQ(pose->offset, (ink::Point{0, -80}));
    // Over the bare desktop nothing is passed on.
    app->overlayWheel({1700, 900}, 120, false);
    // Still one forward: the wheel over the bare desktop added none.
    EXPECT_EQ(desktop.forwards.size(), 1u);
}

// The cases put the window for pairing the key with an image between 90 seconds (cleared) and
// three minutes (kept), and show that a text copy in between does not break the pairing.
TEST_F(InputWatchTest, AScreenshotOnTheClipboardClearsTheVisibleInk) {
    startApp();
    auto& events = *desktop.events;
    pen();
    struct Case {
        const char* what;
        std::function<void()> steps;
        bool cleared;
    } cases[] = {
        {"key, then an image",
         [&] {
             events.screenshotKey(desktop.sequence);
             clock.advance(std::chrono::seconds(90));
             desktop.copyToClipboard(true);
         },
         true},
        {"key, then an image after three minutes",
         [&] {
             events.screenshotKey(desktop.sequence);
             clock.advance(std::chrono::minutes(3));
             desktop.copyToClipboard(true);
         },
         false},
        {"key, text, then an image",
         [&] {
             events.screenshotKey(desktop.sequence);
             desktop.copyToClipboard(false);
             desktop.copyToClipboard(true);
         },
         true},
        {"an image without the key", [&] { desktop.copyToClipboard(true); }, false},
    };
    for (const Case& c : cases) {
        app->drawing.Clear();
        // A stroke on the bare desktop, which stays visible and so can be caught by a screenshot.
        draw({1500, 900});
        const auto strokes = app->drawing.Strokes.size();
        c.steps();
        EXPECT_EQ(app->drawing.Strokes.size(), c.cleared ? 0u : strokes) << c.what;
        if (c.cleared) {
            app->undo();  // one step brings it back
            EXPECT_EQ(app->drawing.Strokes.size(), strokes) << c.what;
        }
        // Resets the pending screenshot key, so no case inherits the previous one's key press.
        tracking->tracking.intent = {};
    }
}

// The stroke on the page is tracked and, after the tab change, hidden; only the visible desktop
// stroke is cleared, leaving the one tracked stroke with its anchor.
TEST_F(InputWatchTest, HiddenTrackedInkSurvivesAScreenshot) {
    startApp();
    const auto page = openPage(Content::Photo, {100, 100, 804, 544});
    pen();
    draw({300, 300});
    draw({1500, 900});  // on the bare desktop
    tick();
    desktop.window(page).title = "Altra scheda";
    tick();
    desktop.events->screenshotKey(desktop.sequence);
    desktop.copyToClipboard(true);
    ASSERT_EQ(app->drawing.Strokes.size(), 1u);
    EXPECT_NE(app->drawing.Strokes[0].anchor, nullptr);
}

}  // namespace
}  // namespace scribolta::tracking
