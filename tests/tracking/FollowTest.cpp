// The tracking loop on scrolled content: bound ink follows the content
// within one pixel's worth of the frame, hides when its window is no longer
// the one in front as it was, and comes back after a successful search.
#include <gmock/gmock.h>

#include <cmath>

#include "tracking/TrackingFixture.h"

namespace scribolta::tracking {
namespace {

using platform::Rect;
using screenanchor::synthetic::Content;

class FollowTest : public TrackingFixture {
  protected:
    // A page, a stroke on it and the first round that remembers the content
    // under the stroke; the stroke's pose.
    std::shared_ptr<ink::inkAnchor> bind(Content content, Rect frame, platform::Point at) {
        page = openPage(content, frame);
        pen();
        auto pose = draw(at).anchor;
        EXPECT_NE(pose, nullptr);
        mouse();
        tick();
        EXPECT_TRUE(pose && pose->visible);
        EXPECT_EQ(pose->offset, (ink::Point{0, 0}));
        return pose;
    }
    void scroll(std::int64_t dx, std::int64_t dy) {
        desktop.window(page).scrollX += dx;
        desktop.window(page).scrollY += dy;
    }
    platform::WindowId page = 0;
};

struct ScrollCase {
    Content content;
    Rect frame;
    std::int64_t dx, dy;
    int waitMs;  // 2000 lets a wide pass run
};

class ScrollTest : public FollowTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollTest, InkMovesWithTheContentWithinOneFramePixel) {
    const ScrollCase& c = GetParam();
    startApp();
    fake.toolbar.move({1700, 1000});  // out of the content's way
    // Ink in the middle of the page, so that its content stays in view.
    const auto pose =
        bind(c.content, c.frame,
             {(c.frame.left + c.frame.right) / 2, (c.frame.top + c.frame.bottom) / 2});
    const auto& client = desktop.window(page).client();
    const auto& f = *tracking->tracking.views[0]->anchor;
    const double tolX = double(client.width()) / double(f.W());
    const double tolY = double(client.height()) / double(f.H());
    double x = 0, y = 0;
    for (int step = 0; step < 3; ++step) {
        scroll(c.dx, c.dy);
        x -= double(c.dx), y -= double(c.dy);
        tick(c.waitMs);
        ASSERT_TRUE(pose->visible) << "step " << step;
        EXPECT_LE(std::abs(pose->offset.X - x), tolX) << "step " << step;
        EXPECT_LE(std::abs(pose->offset.Y - y), tolY) << "step " << step;
    }
    // The ink is drawn where its content went.
    const ink::Stroke& s = app->drawing.Strokes.back();
    const int px = int(s.Points.front().X + pose->offset.X + 15);
    const int py = int(s.Points.front().Y + pose->offset.Y + 3);
    EXPECT_GT(fake.overlay.pixel(px, py) >> 24, 3u);
}

constexpr Rect kSmall{100, 100, 804, 544};  // client 700 × 418: frame pixels are screen pixels
// Client 1596 × 916: about two screen pixels a frame pixel. Thin lines of
// text and grids come and go with the nearest-pixel scaling there, so that
// only photos are found reliably.
constexpr Rect kLarge{100, 60, 1700, 1000};

INSTANTIATE_TEST_SUITE_P(Contents, ScrollTest,
                         ::testing::Values(ScrollCase{Content::Text, kSmall, 0, 37, 200},
                                           ScrollCase{Content::Text, kSmall, 0, -23, 200},
                                           ScrollCase{Content::Spreadsheet, kSmall, 29, 0, 200},
                                           ScrollCase{Content::Photo, kSmall, 0, 41, 200},
                                           ScrollCase{Content::Photo, kSmall, 17, 13, 2000},
                                           ScrollCase{Content::Photo, kLarge, 0, 70, 200},
                                           ScrollCase{Content::Photo, kLarge, -60, 0, 200},
                                           ScrollCase{Content::Photo, kLarge, 30, 50, 2000}));

TEST_F(FollowTest, InkHidesWhenItsWindowChangesAndReturnsAfterTheNextSearch) {
    startApp();
    const auto pose = bind(Content::Text, kSmall, {400, 350});
    struct Change {
        const char* what;
        std::function<void()> make, undo;
    };
    platform::WindowId other = 0;
    const Change changes[] = {
        {"another program in front",
         [&] {
             other = openPage(Content::Photo, {1000, 100, 1600, 600}, "Altro", 3, 2000);
         },
         [&] { desktop.raise(page); }},
        {"another tab", [&] { desktop.window(page).title = "Altra scheda"; },
         [&] { desktop.window(page).title = "Pagina - Browser"; }},
        {"resized", [&] { desktop.window(page).frame.right += 40; },
         [&] { desktop.window(page).frame.right -= 40; }},
        {"minimised", [&] { desktop.window(page).minimised = true; },
         [&] { desktop.window(page).minimised = false; }},
        {"covered at the ink",
         [&] {
             other = desktop.openPlain(2001, {380, 330, 500, 450});
             desktop.raise(page);  // active, yet below the other
             desktop.raise(other);
             desktop.active = page;
         },
         [&] { desktop.close(other); }},
    };
    for (const Change& c : changes) {
        c.make();
        tick();
        EXPECT_FALSE(pose->visible) << c.what;
        EXPECT_LE(fake.overlay.pixel(415, 353) >> 24, 1u) << c.what;
        c.undo();
        tick();
        EXPECT_TRUE(pose->visible) << c.what;
        EXPECT_GT(fake.overlay.pixel(415, 353) >> 24, 3u) << c.what;
    }
}

TEST_F(FollowTest, OneMissIsToleratedAndALaterOneAfter240MsHides) {
    startApp();
    const auto pose = bind(Content::Spreadsheet, kSmall, {400, 350});
    scroll(0, 1900);  // the content is gone
    tick(200);
    EXPECT_TRUE(pose->visible);
    tick(200);  // 200 ms after the first miss
    EXPECT_TRUE(pose->visible);
    tick(200);  // 400 ms
    EXPECT_FALSE(pose->visible);
    EXPECT_EQ(tracking->tracking.views[0]->visibility.misses, 3);
    scroll(0, -1900);
    tick(200);
    EXPECT_TRUE(pose->visible);
    EXPECT_EQ(pose->offset, (ink::Point{0, 0}));
    EXPECT_EQ(tracking->tracking.views[0]->visibility.misses, 0);
}

TEST_F(FollowTest, AMissAfterNavigationHidesAtOnce) {
    startApp();
    const auto pose = bind(Content::Text, kSmall, {400, 350});
    // A diagonal move that the narrow search does not look for.
    scroll(9, 11);
    tracking->screenNavigation();
    tick(80);
    EXPECT_FALSE(pose->visible);
    EXPECT_EQ(pose->offset, (ink::Point{0, 0}));
    tick(2000);  // the wide pass finds it
    EXPECT_TRUE(pose->visible);
    EXPECT_EQ(pose->offset, (ink::Point{-9, -11}));
}

TEST_F(FollowTest, InkOnRepeatingLinesIsNeverMovedToAnotherLine) {
    startApp();
    const auto pose = bind(Content::Text, kSmall, {400, 350});
    auto lines = screenanchor::synthetic::repeatingLines(2600, 2600, 18);
    desktop.window(page).content = colourOf(lines);
    // The content changed in place: remember it again, as a new stroke does.
    tracking->tracking.views[0]->refresh = true;
    tick();
    tick();
    EXPECT_TRUE(tracking->tracking.views[0]->ambiguous);
    EXPECT_TRUE(pose->visible);  // at rest it stays
    for (std::int64_t move : {36, 18, -54}) {
        scroll(0, move);
        tracking->screenNavigation();
        tick(80);
        EXPECT_FALSE(pose->visible) << move;
        EXPECT_EQ(pose->offset, (ink::Point{0, 0})) << move;
    }
}

// Content that gives nothing to follow (a plain window, repeating lines)
// keeps its ink where it was drawn, moving with the window, until
// navigation may scroll it away.
enum class Unfollowable { PlainWindow, RepeatingLines };

class UnfollowableTest : public FollowTest, public ::testing::WithParamInterface<Unfollowable> {};

TEST_P(UnfollowableTest, InkStaysWithItsWindowUntilNavigation) {
    startApp();
    if (GetParam() == Unfollowable::PlainWindow) {
        page = desktop.openPlain(1000, kSmall, "Vuota");
    } else {
        page = openPage(Content::Text, kSmall);
        desktop.window(page).content =
            colourOf(screenanchor::synthetic::repeatingLines(2600, 2600, 18));
    }
    desktop.active = page;
    pen();
    const auto pose = draw({400, 350}).anchor;
    ASSERT_NE(pose, nullptr);
    for (int i = 0; i < 6; ++i) tick(200);  // searches that find nothing
    EXPECT_TRUE(pose->visible);
    EXPECT_GT(fake.overlay.pixel(415, 353) >> 24, 3u);
    desktop.window(page).frame = {130, 90, 834, 534};
    tick(200);
    EXPECT_TRUE(pose->visible);
    EXPECT_EQ(pose->offset, (ink::Point{30, -10}));
    mouse();
    tracking->screenNavigation();
    EXPECT_FALSE(pose->visible);
    tick(2000);
    EXPECT_FALSE(pose->visible);
}

INSTANTIATE_TEST_SUITE_P(Contents, UnfollowableTest,
                         ::testing::Values(Unfollowable::PlainWindow,
                                           Unfollowable::RepeatingLines));

TEST_F(FollowTest, ResultsOfASearchStartedBeforeAScreenSaveAreDropped) {
    startApp();
    const auto pose = bind(Content::Photo, kSmall, {400, 350});
    scroll(0, 30);
    launcher->hold = true;
    tick();
    ASSERT_TRUE(tracking->tracking.busy);
    tick();  // one search at a time
    EXPECT_EQ(desktop.grabCount, 3);
    app->hotkey(idOf(shell::HotkeyId::SavePNG));  // a save starts
    launcher->runHeld();
    fake.loop.runPending();
    EXPECT_FALSE(tracking->tracking.busy);
    EXPECT_EQ(pose->offset, (ink::Point{0, 0}));
    launcher->hold = false;
    tick();
    EXPECT_EQ(pose->offset, (ink::Point{0, -30}));
}

TEST_F(FollowTest, AStrokeInProgressPausesTheLoop) {
    startApp();
    bind(Content::Text, kSmall, {400, 350});
    pen();
    app->overlayMouseDown({200, 200});
    const int grabs = desktop.grabCount;
    tick();
    EXPECT_EQ(desktop.grabCount, grabs);
    app->overlayMouseUp({220, 200});
    tick();
    EXPECT_GT(desktop.grabCount, grabs);
}

}  // namespace
}  // namespace scribolta::tracking
