// The note editor on the desktop: opening, the ways it closes, and the note
// that "Insert" makes.
#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "ink/TextMask.h"
#include "textnotes/DesktopFixture.h"

namespace scribolta::testing {
namespace {

using ink::Tool;
using platform::EditorAnswer;
using toolbar::CommandId;

TEST_F(DesktopTest, TheEditorOpensOnceAndHoldsTheDesktopUntilItCloses) {
    startApp();
    chooseTool(CommandId::Text);
    ASSERT_EQ(drawingHotkeysRegistered(), 13u);
    app->overlayMouseDown({40, 50});
    app->overlayMouseDown({300, 200});  // a second click on an empty spot
    EXPECT_EQ(fake.textEditor.opened, 1);
    const auto& form = fake.textEditor.form;
    EXPECT_EQ(form.title, "Text · Scribolta");
    EXPECT_EQ(form.prompt, "Type your note. Uses the selected ink colour and marker lettering.");
    EXPECT_EQ(form.insertLabel, "Insert");
    EXPECT_EQ(form.cancelLabel, "Cancel");
    EXPECT_EQ(form.maxLength, 2000);
    // Every key reaches the editor and clicks go through the overlay.
    EXPECT_EQ(drawingHotkeysRegistered(), 0u);
    EXPECT_TRUE(fake.overlay.clickThrough);

    // Each way out but "Insert" discards what was typed.
    struct Case {
        const char* name;
        std::function<void()> close;
        Tool after;
    };
    const Case cases[] = {
        {"Cancel", [&] { fake.textEditor.press(EditorAnswer::Cancel); }, Tool::Text},
        {"another tool", [&] { chooseTool(CommandId::Chalk); }, Tool::Chalk},
        {"Esc to the mouse", [&] { app->hotkey(idOf(shell::HotkeyId::Escape)); }, Tool::Mouse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chooseTool(CommandId::Text);
        app->overlayMouseDown({40, 50});
        ASSERT_TRUE(fake.textEditor.isOpen);
        fake.textEditor.type("bozza");
        c.close();
        EXPECT_FALSE(fake.textEditor.isOpen);
        EXPECT_TRUE(app->drawing.Strokes.empty());
        EXPECT_EQ(app->mode, c.after);
        EXPECT_EQ(drawingHotkeysRegistered(), c.after == Tool::Mouse ? 0u : 13u);
        EXPECT_EQ(fake.overlay.clickThrough, c.after == Tool::Mouse);
    }
    // "Insert" with nothing typed closes the editor and adds nothing.
    insertNote({40, 50}, "");
    EXPECT_FALSE(fake.textEditor.isOpen);
    EXPECT_TRUE(app->drawing.Strokes.empty());
}

TEST_F(DesktopTest, InsertAddsTheTypedNoteInMarkerLetteringWhereClicked) {
    startApp();
    app->colorCommand(toolbar::idOf(CommandId::Yellow));
    const int raises = fake.toolbar.raises;
    insertNote({40, 50}, "Ciao è già\nseconda riga");
    ASSERT_EQ(app->drawing.Strokes.size(), 1u);
    const ink::Stroke& note = app->drawing.Strokes[0];
    auto expected = ink::makeTextStroke("Ciao è già\nseconda riga", 255, 225, 35, 28, 40, 50);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(note, *expected);
    // Back to the tool it was opened from, with the toolbar in front.
    EXPECT_EQ(app->mode, Tool::Text);
    EXPECT_EQ(drawingHotkeysRegistered(), 13u);
    EXPECT_FALSE(fake.overlay.clickThrough);
    EXPECT_GT(fake.toolbar.raises, raises);
    // The note is on screen: some of its mask's pixels show the colour.
    std::size_t inked = 0;
    for (std::int64_t y = 0; y < note.MaskHeight; ++y)
        for (std::int64_t x = 0; x < note.MaskWidth; ++x)
            inked += (fake.overlay.pixel(static_cast<int>(40 + x), static_cast<int>(50 + y)) >>
                      24) == 255;
    EXPECT_GT(inked, 100u);
    // One undo takes it away.
    app->undo();
    EXPECT_TRUE(app->drawing.Strokes.empty());
}

TEST_F(DesktopTest, TheFontSizeFollowsDpiAndInkSizeWithin12And112) {
    struct Case {
        int dpi;
        double inkSize;
        double size;
    };
    const Case cases[] = {
        {96, 0.25, 12}, {192, 4, 112}, {96, 1, 28}, {144, 1.75, 73}, {120, 0.5, 17}};
    startApp();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, ink size " << c.inkSize);
        app->dpi = c.dpi;
        app->inkSize = c.inkSize;
        insertNote({10, 10}, "A");
        ASSERT_EQ(app->drawing.Strokes.size(), 1u);
        EXPECT_EQ(app->drawing.Strokes.back().Width, c.size);
        app->undo();
    }
}

TEST_F(DesktopTest, TheFieldTakes2000CharactersAndLongTextWrapsAndIsCut) {
    startApp();
    std::string paragraph;
    while (paragraph.size() < 2001) paragraph += "parola ";
    insertNote({0, 0}, paragraph);
    EXPECT_EQ(fake.textEditor.field.size(), 2000u);
    ASSERT_EQ(app->drawing.Strokes.size(), 1u);
    const ink::Stroke& note = app->drawing.Strokes[0];
    EXPECT_EQ(note.Text, paragraph.substr(0, 2000));
    EXPECT_LE(note.MaskWidth, 1004);
    EXPECT_GT(note.MaskWidth, 900);  // wrapped, not one character per line
    EXPECT_EQ(note.MaskHeight, 700);
}

TEST_F(DesktopTest, NotesTakeTheHostColourAndGoToTheSessionWhilePresenting) {
    rec.shared.currentRole = sharedview::Role::Hosting;
    rec.shared.takesStrokes = true;
    startApp();
    insertNote({40, 50}, "host");
    ASSERT_EQ(rec.shared.commits.size(), 1u);
    EXPECT_EQ(rec.shared.commits[0].Color, (ink::InkColor{10, 20, 30}));
    EXPECT_EQ(rec.shared.commits[0].Tool, Tool::Text);
    EXPECT_TRUE(app->drawing.Strokes.empty());  // the session's rebuild shows it
}

TEST_F(DesktopTest, ANoteFollowsTheWindowUnderTheClick) {
    rec.tracking.anchor = std::make_shared<ink::inkAnchor>();
    rec.tracking.anchor->visible = true;
    rec.tracking.anchor->offset = {100, 20};
    startApp();
    chooseTool(CommandId::Text);
    app->overlayMouseDown({140, 50});
    // The window scrolls while the user types: the note still lands where
    // the click was on the screen.
    rec.tracking.anchor->offset = {110, 30};
    fake.textEditor.type("segue");
    fake.textEditor.press(EditorAnswer::Insert);
    ASSERT_EQ(app->drawing.Strokes.size(), 1u);
    const ink::Stroke& note = app->drawing.Strokes[0];
    EXPECT_EQ(note.anchor, rec.tracking.anchor);
    EXPECT_EQ(note.Points[0], (ink::Point{30, 20}));
}

TEST_F(DesktopTest, AnEditorThatCannotOpenSaysSoAndGivesTheDesktopBack) {
    startApp();
    fake.textEditor.refuseOpen = true;
    chooseTool(CommandId::Text);
    app->overlayMouseDown({40, 50});
    ASSERT_EQ(fake.shell.told.size(), 1u);
    EXPECT_EQ(fake.shell.told[0], (std::pair<std::string, std::string>{
                                      "ScriboltaBeta", "Could not open the text editor."}));
    EXPECT_EQ(app->mode, Tool::Text);
    EXPECT_EQ(drawingHotkeysRegistered(), 13u);
    EXPECT_FALSE(fake.overlay.clickThrough);
    // The next click tries again.
    fake.textEditor.refuseOpen = false;
    app->overlayMouseDown({40, 50});
    EXPECT_TRUE(fake.textEditor.isOpen);
}

}  // namespace
}  // namespace scribolta::testing
