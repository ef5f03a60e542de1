// Text notes on the notebook's page: sized by the ink size alone, in the
// palette colour, added to the page shown, and dragged there without the
// overlay or the session.
#include <gmock/gmock.h>

#include "ink/TextMask.h"
#include "textnotes/DesktopFixture.h"

namespace scribolta::testing {
namespace {

using ink::Point;
using textnotes::DragEnd;
using textnotes::NoteTarget;
using toolbar::CommandId;

class PageNoteTest : public DesktopTest {
  protected:
    void SetUp() override {
        startApp();
        rec.notebook.shown = true;
        rec.notebook.page.Resize(1200, 800);
        rec.shared.currentRole = sharedview::Role::Hosting;  // its colour is not the page's
        chooseTool(CommandId::Text);
    }
    void typeOnPage(Point at, std::string_view typed) {
        text.beginText(at, NoteTarget::Page);
        fake.textEditor.type(typed);
        fake.textEditor.press(platform::EditorAnswer::Insert);
    }
};

TEST_F(PageNoteTest, ANoteGoesToThePageInThePaletteColourAtThePageSize) {
    app->colorCommand(toolbar::idOf(CommandId::Yellow));
    app->dpi = 192;  // the page's units do not follow the screen
    app->inkSize = 1.5;
    typeOnPage({300, 200}, "pagina");
    ASSERT_EQ(rec.notebook.page.Strokes.size(), 1u);
    auto expected = ink::makeTextStroke("pagina", 255, 225, 35, 42, 300, 200);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(rec.notebook.page.Strokes[0], *expected);
    EXPECT_FALSE(rec.notebook.page.Strokes[0].anchor);
    EXPECT_EQ(rec.notebook.changes, 1);
    EXPECT_TRUE(app->drawing.Strokes.empty());
    EXPECT_TRUE(rec.shared.commits.empty());
}

TEST_F(PageNoteTest, ThePageSizeIsClampedTo12And112) {
    const std::pair<double, double> cases[] = {{0.25, 12}, {4, 112}, {1, 28}};
    for (const auto& [inkSize, size] : cases) {
        SCOPED_TRACE(inkSize);
        app->inkSize = inkSize;
        typeOnPage({10, 10}, "A");
        ASSERT_FALSE(rec.notebook.page.Strokes.empty());
        EXPECT_EQ(rec.notebook.page.Strokes.back().Width, size);
    }
}

TEST_F(PageNoteTest, ADragOnThePageMovesTheNoteWithoutTheOverlayOrTheSession) {
    typeOnPage({40, 50}, "nota");
    ASSERT_EQ(rec.notebook.page.Strokes.size(), 1u);
    // A colleague's mark would not move on the desktop; the page is ours.
    rec.notebook.page.Strokes[0].CollabID = "0123456789abcdef0123456789abcdef";
    rec.shared.colleagueMarks.insert(rec.notebook.page.Strokes[0].CollabID);
    ASSERT_TRUE(text.startTextDrag(rec.notebook.page, {45, 55}, NoteTarget::Page));
    EXPECT_FALSE(fake.overlay.captured);
    text.updateTextDrag(rec.notebook.page, {95, 65});
    text.finishTextDrag(rec.notebook.page, DragEnd::Commit);
    EXPECT_EQ(rec.notebook.page.Strokes[0].Points[0], (Point{90, 60}));
    EXPECT_TRUE(rec.shared.commits.empty());
    rec.notebook.page.Undo();
    EXPECT_EQ(rec.notebook.page.Strokes[0].Points[0], (Point{40, 50}));
}

}  // namespace
}  // namespace scribolta::testing
