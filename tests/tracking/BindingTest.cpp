// Binding strokes to the window under them: which window, when a view is
// shared, when none is made, and the limit of views.
#include <gmock/gmock.h>

#include "tracking/TrackingFixture.h"

namespace scribolta::tracking {
namespace {

using platform::Rect;
using screenanchor::synthetic::Content;

class BindingTest : public TrackingFixture {};

TEST_F(BindingTest, BindsOnlyOverAnotherProgramsWindowLargeEnoughToTrack) {
    startApp();
    const auto page = openPage(Content::Text, {100, 300, 900, 900});
    // A window of ours on top of the page is looked through.
    platform::fake::FakeWindow own;
    own.pid = platform::fake::FakeDesktop::kOwnPid;
    own.frame = {400, 500, 700, 700};
    desktop.open(own);
    // 80 × 60 of client area is too small: only larger areas are tracked.
    desktop.openPlain(1001, {1200, 300, 1284, 386});
    desktop.openPlain(1002, {1400, 300, 1485, 387});
    struct Case {
        platform::Point at;
        bool bound;
    } cases[] = {
        {{500, 600}, true},    // over our own window: the page below counts
        {{150, 400}, true},    // the page
        {{1210, 340}, false},  // client 80 × 60
        {{1410, 340}, true},   // client 81 × 61
        {{1700, 900}, false},  // the bare desktop
    };
    pen();
    for (const Case& c : cases) {
        const ink::Stroke& s = draw(c.at);
        EXPECT_EQ(s.anchor != nullptr, c.bound) << c.at.x << "," << c.at.y;
        if (s.anchor) {
            EXPECT_TRUE(s.anchor->visible);
            EXPECT_EQ(s.Points.front(), (ink::Point{double(c.at.x), double(c.at.y)}));
        }
    }
    EXPECT_EQ(tracking->tracking.views.size(), 3u);
    EXPECT_EQ(tracking->tracking.views.front()->window, page);
    EXPECT_EQ(tracking->tracking.lastTarget, tracking->tracking.views.back()->window);
    EXPECT_EQ(tracking->tracking.views.front()->pose->clip, (ink::ClipRect{102, 324, 898, 898}));
}

TEST_F(BindingTest, NearbyStrokesShareAPoseThatMovesTheirPoints) {
    startApp();
    openPage(Content::Text, {100, 100, 900, 700});
    pen();
    const auto first = draw({300, 300}).anchor;
    // Tracking has moved the first stroke's pose since.
    first->offset = {0, -50};
    const ink::Stroke& near = draw({300, 400});  // 150 from the moved start (300, 250)
    EXPECT_EQ(near.anchor, first);
    EXPECT_EQ(near.Points.front(), (ink::Point{300, 450}));
    const ink::Stroke& far = draw({300, 410});  // 160 away: a view of its own
    EXPECT_NE(far.anchor, first);
    EXPECT_EQ(tracking->tracking.views.size(), 2u);
    EXPECT_TRUE(tracking->tracking.views[0]->refresh);
}

TEST_F(BindingTest, TheViewAfterTheLastIsRefusedWithItsMessageButReuseStillWorks) {
    startApp();
    pen();
    const auto page = openPage(Content::Spreadsheet, {0, 0, 1900, 1000});
    // A new tab for every stroke: no view can be reused.
    for (int i = 0; i < 128; ++i) {
        desktop.window(page).title = "Scheda " + std::to_string(i);
        draw({20 + (i % 16) * 115, 60 + (i / 16) * 115});
    }
    ASSERT_EQ(tracking->tracking.views.size(), 128u);
    desktop.window(page).title = "Scheda nuova";
    const ink::Stroke& refused = draw({40, 80});
    EXPECT_EQ(refused.anchor, nullptr);
    EXPECT_EQ(refused.Points.front(), (ink::Point{40, 80}));
    EXPECT_EQ(fake.toolbar.title(), "Scribolta · " + std::string(kViewLimitText));
    desktop.window(page).title = "Scheda 0";
    EXPECT_EQ(draw({40, 80}).anchor, tracking->tracking.views[0]->pose);
    EXPECT_EQ(tracking->tracking.views.size(), 128u);
}

TEST_F(BindingTest, ACaptureFailureLeavesTheStrokeUnbound) {
    startApp();
    openPage(Content::Photo, {100, 100, 900, 700});
    pen();
    desktop.failGrabs = "schermo non disponibile";
    EXPECT_EQ(draw({300, 300}).anchor, nullptr);
    desktop.failGrabs.clear();
    EXPECT_NE(draw({300, 300}).anchor, nullptr);
}

TEST_F(BindingTest, NavigationHidesInkWhoseContentCannotBeRecognised) {
    startApp();
    // A plain window: no texture to remember.
    platform::fake::FakeWindow blank;
    blank.pid = 1000;
    blank.title = "Vuoto";
    blank.frame = {100, 100, 700, 600};
    desktop.active = desktop.open(blank);
    pen();
    const auto pose = draw({300, 300}).anchor;
    ASSERT_NE(pose, nullptr);
    tick();
    EXPECT_TRUE(pose->visible);
    tracking->screenNavigation();
    EXPECT_FALSE(pose->visible);
    // Hidden ink is no longer on the overlay.
    EXPECT_EQ(fake.overlay.pixel(330, 303) >> 24, 1u);
    tick();
    EXPECT_FALSE(pose->visible);  // only a found search shows it again
}

}  // namespace
}  // namespace scribolta::tracking
