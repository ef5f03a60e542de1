// What the session panel's choices do to the desktop, through the desk the
// shell lends the shared view at start.
#include <gmock/gmock.h>

#include "ShellFixture.h"

namespace scribolta::shell::testing {
namespace {

using ink::Tool;
using sharedview::Look;

TEST_F(ShellTest, TheDeskSelectsToolsTogglesTheNotebookAndAppliesTheLook) {
    writeSettings(R"({"X": 100, "Y": 300, "Positioned": true, "Theme": "case"})");
    rec.shared.panel = true;
    startApp();
    sharedview::SharedDesk* desk = rec.shared.desk;
    ASSERT_NE(desk, nullptr);

    // The panel learns the desktop's tool back, as from the toolbar.
    desk->selectTool(Tool::Marker);
    EXPECT_EQ(app->mode, Tool::Marker);
    desk->selectTool(Tool::Mouse);
    EXPECT_EQ(app->mode, Tool::Mouse);
    EXPECT_THAT(rec.shared.tools, ::testing::ElementsAre(Tool::Marker, Tool::Mouse));

    desk->toggleNotebook();
    EXPECT_TRUE(rec.notebook.visible());
    desk->toggleNotebook();
    EXPECT_FALSE(rec.notebook.visible());

    struct Case {
        const char* what;
        bool foldedBefore;
        Look look;
        bool flat;
    };
    const Case cases[] = {
        {"folded case to classic", true, Look::Classic, true},
        {"classic to case", false, Look::Case, false},
        {"folded case stays case, unfolded", true, Look::Case, false},
    };
    for (const Case& c : cases) {
        if (c.foldedBefore && !app->flat && !app->compact) app->command(116);
        const platform::Rect before = fake.toolbar.rect();
        desk->applyLook(c.look);
        EXPECT_EQ(app->flat, c.flat) << c.what;
        EXPECT_FALSE(app->compact) << c.what;
        if (c.foldedBefore || c.flat) {
            EXPECT_NE(fake.toolbar.rect(), before) << c.what;
        }
    }
    // The panel keeps the look it chose: it is not told again.
    EXPECT_TRUE(rec.shared.looks.empty());
}

// What hosting borrows from the overlay: the ink goes on as one undoable
// removal when the session ends, a stroke in progress is dropped with its
// mouse capture, and a participant's overlay steps aside.
TEST_F(ShellTest, TheDeskLendsTheOverlayToTheSession) {
    startApp();
    sharedview::SharedDesk* desk = rec.shared.desk;
    ASSERT_NE(desk, nullptr);
    EXPECT_EQ(desk->overlayDrawing(), &app->drawing);
    app->setMode(Tool::Chalk);
    drag({{100, 100}, {200, 150}});
    drag({{300, 300}, {400, 350}});
    ASSERT_EQ(app->drawing.Strokes.size(), 2u);

    app->overlayMouseDown({500, 500});
    ASSERT_NE(desk->strokeInProgress(), nullptr);
    EXPECT_TRUE(fake.overlay.captured);
    desk->dropStrokeInProgress();
    EXPECT_EQ(desk->strokeInProgress(), nullptr);
    EXPECT_FALSE(fake.overlay.captured);

    desk->hostingStopped();
    EXPECT_TRUE(app->drawing.Strokes.empty());
    EXPECT_EQ(app->mode, Tool::Mouse);
    app->undo();
    EXPECT_EQ(app->drawing.Strokes.size(), 2u);

    ASSERT_TRUE(fake.overlay.shown);
    desk->participationChanged(true);
    EXPECT_FALSE(fake.overlay.shown);
    EXPECT_TRUE(fake.overlay.clickThrough);
    desk->participationChanged(false);
    EXPECT_TRUE(fake.overlay.shown);
}

}  // namespace
}  // namespace scribolta::shell::testing
