/*
 * Tests the toolbar's "case" look: its size and button layout, scaling by DPI and screen width,
 * and being pulled back into the work area. It also covers folding, remembering the look in
 * settings, showing the notebook state, and dragging the folded case. startCase writes settings
 * with Theme "case" before starting the app. fold sends command 116 only when the toolbar is not
 * already compact, so calling it twice does not unfold. Looping tests call cleanup before the next
 * startCase so each start is fresh.
 */
#include <gmock/gmock.h>

#include "ShellFixture.h"
#include "toolbar/CaseLayout.h"
#include "toolbar/RasterArt.h"

namespace scribolta::shell::testing {
namespace {

using platform::Point;
using platform::Rect;

class CaseShellTest : public ShellTest {
  protected:
    void startCase() {
        writeSettings(R"({"X": 100, "Y": 300, "Positioned": true, "Theme": "case"})");
        startApp();
    }
    void fold() {
        if (!app->compact) app->command(116);
    }
};

// At 96 DPI on a 1920-wide screen the case is 1040 x 214 placed at 100,300, giving a right of 1140
// and a bottom of 514. Each box is shown at its own rectangle. The window shape is the art's
// pixels, whose first pixel is the key colour.
TEST_F(CaseShellTest, OpenCaseTakesTheTableAndTheArtsShape) {
    startCase();
    EXPECT_FALSE(app->flat);
    EXPECT_EQ(fake.toolbar.rect(), (Rect{100, 300, 1140, 514}));
    for (const auto& box : toolbar::caseBoxes()) {
        int id = toolbar::idOf(box.id);
        EXPECT_TRUE(fake.toolbar.buttonShown(id)) << id;
        EXPECT_EQ(fake.toolbar.buttonRect(id), (Rect{box.x, box.y, box.x + box.w, box.y + box.h}))
            << id;
    }
    EXPECT_EQ(fake.toolbar.roundCorner, 0);
    ASSERT_EQ(fake.toolbar.keyShapeWidth, 1040);
    ASSERT_EQ(fake.toolbar.keyShapeHeight, 214);
    EXPECT_EQ(fake.toolbar.keyShape, app->caseArt.Pixels);
    EXPECT_EQ(fake.toolbar.keyShape.front(), toolbar::kKeyPixel);  // paper around the case
    EXPECT_TRUE(app->isCaption({500, 100}));
}

TEST_F(CaseShellTest, ScaleFollowsTheMonitorAndThePrimaryScreen) {
    struct Case {
        int dpi, screenWidth;
        Point size;
    };
    // 96 DPI keeps 1040 x 214, and 144 DPI scales by 1.5 to 1560 x 321. On a 1024-wide screen the
    // width is held to 1000, with height kept in proportion: 214 x 1000 / 1040 ≈ 205.8 → 206. At
    // 30 DPI, 30 / 96 would give about 325 wide, but 468 x 96 (0.45 of the base) is expected, so a
    // lower bound applies.
    const Case cases[] = {{96, 1920, {1040, 214}},
                          {96, 1024, {1000, 206}},
                          {144, 3840, {1560, 321}},
                          {30, 3840, {468, 96}}};
    for (const auto& c : cases) {
        fake.screens.list = {{{0, 0, c.screenWidth, 2000}, {0, 0, c.screenWidth, 1960}, c.dpi}};
        fake.toolbar.monitorDpi = c.dpi;
        startCase();
        EXPECT_EQ(fake.toolbar.rect().width(), c.size.x) << c.dpi << " " << c.screenWidth;
        EXPECT_EQ(fake.toolbar.rect().height(), c.size.y) << c.dpi << " " << c.screenWidth;
        EXPECT_EQ(app->caseArt.Width, c.size.x);
        EXPECT_EQ(app->caseArt.Height, c.size.y);
        app->cleanup();
    }
}

TEST_F(CaseShellTest, PulledBackInsideTheWorkArea) {
    startCase();
    // Expected left is 8 and top is 1040 - 214 - 8 = 818, an 8-pixel margin inside a work area
    // ending at 1040.
    fake.toolbar.move({-400, 1000});
    app->layoutStrip();
    EXPECT_EQ(fake.toolbar.rect().left, 8);
    EXPECT_EQ(fake.toolbar.rect().top, 1040 - 214 - 8);
}

TEST_F(CaseShellTest, FoldingHidesEveryButtonAndUnfoldingShowsThemAgain) {
    startCase();
    fold();
    // Folded, the case is 620 x 139 with every button hidden and a 620-wide shape. The point that
    // was a caption when open now goes to the case's own drag handling instead.
    EXPECT_EQ(fake.toolbar.rect().width(), 620);
    EXPECT_EQ(fake.toolbar.rect().height(), 139);
    for (const auto& [id, b] : fake.toolbar.buttons) EXPECT_FALSE(b.shown) << id;
    EXPECT_EQ(fake.toolbar.keyShapeWidth, 620);
    EXPECT_FALSE(app->isCaption({300, 70}));  // the case drag takes over
    app->toggleCompact();
    EXPECT_EQ(fake.toolbar.rect().width(), 1040);
    EXPECT_EQ(fake.toolbar.buttonRect(113), (Rect{906, 82, 956, 143}));
    for (const auto& [id, b] : fake.toolbar.buttons) EXPECT_TRUE(b.shown) << id;
}

TEST_F(CaseShellTest, TheLookSwitchIsRemembered) {
    // Settings without a Theme start the flat look. After these commands the case look is open and
    // unfolded, and "Theme": "case" is written last in the file.
    startApp();
    EXPECT_TRUE(app->flat);
    app->command(116);
    app->command(148);
    EXPECT_FALSE(app->flat);
    EXPECT_FALSE(app->compact);
    EXPECT_EQ(fake.toolbar.rect().width(), 1040);
    EXPECT_THAT(readSettings(),
                ::testing::EndsWith("\"Private\": true,\n  \"Theme\": \"case\"\n}"));

    app->cleanup();
    startApp();
    EXPECT_FALSE(app->flat);
    EXPECT_EQ(fake.toolbar.rect().width(), 1040);

    // Switching back gives the 866-wide rounded toolbar with no key shape, and the Theme key is
    // dropped from settings.
    app->command(148);
    EXPECT_EQ(fake.toolbar.rect().width(), 866);
    EXPECT_EQ(fake.toolbar.roundCorner, 12);
    EXPECT_TRUE(fake.toolbar.keyShape.empty());
    // The classic look leaves the file as it always was.
    EXPECT_THAT(readSettings(), ::testing::EndsWith("\"Private\": true\n}"));
}

TEST_F(CaseShellTest, TheCaseTellsWhetherTheNotebookIsShown) {
    startCase();
    // Command 119 and hotkey 9 must each flip notebookShown and cause at least one repaint.
    for (auto toggle : {std::function<void()>([&] { app->command(119); }),
                        std::function<void()>([&] { app->hotkey(9); })}) {
        bool before = app->toolbarState().notebookShown;
        int repaints = fake.toolbar.repaints;
        toggle();
        EXPECT_NE(app->toolbarState().notebookShown, before);
        EXPECT_GT(fake.toolbar.repaints, repaints);
    }
}

TEST_F(CaseShellTest, DraggingTheFoldedCase) {
    struct Case {
        const char* what;
        double scale;              // 1 at 96 DPI, 1.5 at 144
        Point press;               // client pixels
        std::vector<Point> moves;  // relative to the press, screen pixels
        bool opens;
        Point movedBy;
    };
    // A press with at most a few pixels of movement opens, while a longer drag moves the case by
    // the full offset from the press and keeps it folded. Near the top edge (y 10 at scale 1, y 29
    // at 1.5), a pull of 36 opens and 35 only moves. At 1.5 the edge lies between 52 and 53,
    // matching 35 x 1.5 = 52.5. In "pulled 36" the move to 20 has already shifted the case before
    // the pull opens it. At y 20 any pull only moves.
    const Case cases[] = {
        {"a click opens", 1, {300, 70}, {}, true, {0, 0}},
        {"a wobble of 5 pixels still opens", 1, {300, 70}, {{3, 2}}, true, {0, 0}},
        {"a drag moves", 1, {300, 70}, {{4, 2}, {40, -30}}, false, {40, -30}},
        {"the zip pulled 36 opens", 1, {300, 10}, {{20, 0}, {36, 0}}, true, {20, 0}},
        {"the zip pulled 35 moves", 1, {300, 10}, {{-35, 0}}, false, {-35, 0}},
        {"below the zip a pull only moves", 1, {300, 20}, {{60, 0}}, false, {60, 0}},
        {"the zip at 1.5", 1.5, {300, 29}, {{53, 0}}, true, {0, 0}},
        {"the zip at 1.5 pulled 52", 1.5, {300, 29}, {{-52, 0}}, false, {-52, 0}},
    };
    for (const auto& c : cases) {
        int dpi = c.scale == 1 ? 96 : 144;
        fake.screens.list = {{{0, 0, 1700, 900}, {0, 0, 1700, 860}, dpi}};
        fake.toolbar.monitorDpi = dpi;
        startCase();
        fold();
        Rect before = fake.toolbar.rect();
        // Presses are given in client coordinates; the screen point adds the folded window's
        // top-left.
        Point at{before.left + c.press.x, before.top + c.press.y};
        app->toolbarMouseDown(c.press, at);
        for (Point d : c.moves) app->toolbarMouseMove({at.x + d.x, at.y + d.y});
        // The release happens where the last move ended, or at the press point when there were no
        // moves.
        Point last = c.moves.empty() ? Point{} : c.moves.back();
        app->toolbarMouseUp({at.x + last.x, at.y + last.y});
        EXPECT_EQ(app->compact, !c.opens) << c.what;
        EXPECT_EQ(fake.toolbar.rect().left, before.left + c.movedBy.x) << c.what;
        EXPECT_EQ(fake.toolbar.rect().top, before.top + c.movedBy.y) << c.what;
        // Every release, whether it opens or moves, must end the case drag.
        EXPECT_FALSE(app->caseDrag) << c.what;
        app->cleanup();
    }
}

}  // namespace
}  // namespace scribolta::shell::testing
