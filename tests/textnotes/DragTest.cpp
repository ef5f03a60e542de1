// Dragging text notes with the Text tool.
#include <gmock/gmock.h>

#include "textnotes/DesktopFixture.h"

namespace scribolta::testing {
namespace {

using ink::Point;
using ink::Tool;

class NoteDragTest : public DesktopTest {
  protected:
    void SetUp() override {
        startApp();
        insertNote({40, 50}, "nota");
        ASSERT_EQ(app->drawing.Strokes.size(), 1u);
    }
    Point corner() const { return app->drawing.Strokes[0].Points[0]; }
};

TEST_F(NoteDragTest, ADragMovesTheNoteAsOneUndoStep) {
    app->overlayMouseDown({45, 55});
    EXPECT_TRUE(fake.overlay.captured);
    app->overlayMouseMove({95, 65}, true);
    EXPECT_EQ(corner(), (Point{90, 60}));  // shown at once while dragged
    EXPECT_EQ(fake.overlay.presented.back(),
              (platform::Rect{0, 0, app->drawing.Width, app->drawing.Height}));
    app->overlayMouseMove({145, 85}, true);
    app->overlayMouseUp({145, 85});
    EXPECT_FALSE(fake.overlay.captured);
    EXPECT_EQ(corner(), (Point{140, 80}));
    EXPECT_EQ(fake.textEditor.opened, 1);  // the press dragged, it opened no editor
    app->undo();
    EXPECT_EQ(corner(), (Point{40, 50}));
    app->redo();
    EXPECT_EQ(corner(), (Point{140, 80}));
    app->undo();
    app->undo();
    EXPECT_TRUE(app->drawing.Strokes.empty());
}

TEST_F(NoteDragTest, HowADragEnds) {
    struct Case {
        const char* name;
        std::function<void()> end;
        Point corner;
        Tool mode;
    };
    const Case cases[] = {
        // Esc commits the move, then returns to the mouse.
        {"Esc", [&] { app->hotkey(idOf(shell::HotkeyId::Escape)); }, {90, 60}, Tool::Mouse},
        {"capture lost", [&] { fake.overlay.loseCapture(); }, {40, 50}, Tool::Text},
        {"undo", [&] { app->hotkey(idOf(shell::HotkeyId::Undo)); }, {40, 50}, Tool::Text},
        // Edit commands commit it first.
        {"select all",
         [&] { app->hotkey(idOf(shell::HotkeyId::SelectAll)); },
         {90, 60},
         Tool::Text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->drawing.Strokes[0].Points[0] = {40, 50};
        app->drawing.repaint();
        chooseTool(toolbar::CommandId::Text);
        app->overlayMouseDown({45, 55});
        app->overlayMouseMove({95, 65}, true);
        c.end();
        EXPECT_FALSE(fake.overlay.captured);
        ASSERT_EQ(app->drawing.Strokes.size(), 1u);  // the undo case undoes no note
        EXPECT_EQ(corner(), c.corner);
        EXPECT_EQ(app->mode, c.mode);
        // The release that follows moves nothing.
        app->overlayMouseUp({200, 200});
        EXPECT_EQ(corner(), c.corner);
    }
}

TEST_F(NoteDragTest, AnchoredNotesMoveOnTheScreenAndStayRelative) {
    auto anchor = std::make_shared<ink::inkAnchor>();
    anchor->visible = true;
    anchor->offset = {10, 5};
    app->drawing.Strokes[0].anchor = anchor;
    app->drawing.Strokes[0].Points[0] = {30, 45};  // at (40, 50) on the screen
    drag({{45, 55}, {145, 85}});
    EXPECT_EQ(corner(), (Point{130, 75}));
}

TEST_F(NoteDragTest, WhilePresentingOnlyThePresentersNotesMove) {
    rec.shared.currentRole = sharedview::Role::Hosting;
    rec.shared.takesStrokes = true;
    app->drawing.Strokes[0].CollabID = "colleague";
    rec.shared.colleagueMarks.insert("colleague");
    // A colleague's note: the click opens a new editor instead.
    app->overlayMouseDown({45, 55});
    EXPECT_FALSE(fake.overlay.captured);
    EXPECT_TRUE(fake.textEditor.isOpen);
    fake.textEditor.press(platform::EditorAnswer::Cancel);

    // The presenter's own note: the session moves its mark.
    app->drawing.Strokes[0].CollabID = "mine";
    drag({{45, 55}, {145, 85}});
    ASSERT_FALSE(rec.shared.commits.empty());
    EXPECT_EQ(rec.shared.commits.back().Points[0], (Point{140, 80}));
    EXPECT_EQ(rec.shared.commits.back().CollabID, "mine");
    // The desktop ink waits for the session's rebuild.
    EXPECT_EQ(corner(), (Point{40, 50}));
    EXPECT_TRUE(app->drawing.redo.empty());
    EXPECT_EQ(app->drawing.undo.size(), 1u);
}

}  // namespace
}  // namespace scribolta::testing
