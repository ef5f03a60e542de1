// Select all, copy, cut and paste on the desktop, through the clipboard
// that other programs share.
#include <gmock/gmock.h>

#include "image/Png.h"
#include "ink/InkClipboard.h"
#include "ink/StrokeRasterizer.h"
#include "ink/TextMask.h"
#include "inkclip/ClipboardTransfer.h"
#include "textnotes/DesktopFixture.h"

namespace scribolta::testing {
namespace {

using inkclip::inkClipboardFormat;
using shell::HotkeyId;

// Each test starts the app with the Chalk tool, so a drag draws a stroke; error messages show in
// the toolbar's window title after "Scribolta · ".
class EditCommandsTest : public DesktopTest {
  protected:
    void SetUp() override {
        startApp();
        chooseTool(toolbar::CommandId::Chalk);
    }
    void press(HotkeyId id) { app->hotkey(idOf(id)); }
    std::string status() const { return fake.toolbar.windowTitle; }
    void putText(std::string_view text) {
        fake.clipboard.items = {
            {std::string(platform::kClipboardText), {text.begin(), text.end()}}};
    }
    // The strokes on the clipboard in the private format.
    std::vector<ink::Stroke> copied() const {
        // Gives an empty list when the private block is missing, empty, not ended by a zero byte,
        // or does not decode.
        const auto* data = fake.clipboard.find(inkClipboardFormat());
        if (!data || data->empty() || data->back() != 0) return {};
        return ink::decodeInkClipboard(*data).value_or(std::vector<ink::Stroke>{});
    }
};

TEST_F(EditCommandsTest, CopyWithoutASelectionTakesTheLastStrokeAndCutDeletesIt) {
    drag({{10, 10}, {60, 10}});
    drag({{100, 100}, {140, 130}});
    // Nothing is selected, so Copy takes only the second stroke, the last one drawn.
    press(HotkeyId::Copy);
    auto strokes = copied();
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].Points, app->drawing.Strokes[1].Points);
    // The picture beside it: the stroke on white, 4 pixels of margin.
    const auto* png = fake.clipboard.find("image/png");
    ASSERT_NE(png, nullptr);
    auto picture = image::decodePng(*png);
    ASSERT_TRUE(picture.has_value());
    auto bounds = ink::inkBounds(strokes);
    // The picture is the width of the ink's bounding box, rounded up, plus a 4-pixel margin on
    // each side; the first four bytes of its top row are white margin.
    EXPECT_EQ(picture->width(), static_cast<int>(std::ceil(bounds.maxX - bounds.minX)) + 8);
    EXPECT_THAT(std::vector<std::uint8_t>(picture->row(0).begin(), picture->row(0).begin() + 4),
                ::testing::ElementsAre(255, 255, 255, 255));
    // Copy leaves the drawing as it was.
    EXPECT_EQ(app->drawing.Strokes.size(), 2u);

    press(HotkeyId::Cut);
    EXPECT_EQ(app->drawing.Strokes.size(), 1u);
    // Cut puts the same stroke on the clipboard and then removes it from the drawing.
    EXPECT_EQ(copied(), strokes);
}

TEST_F(EditCommandsTest, PasteAddsASelectedCopyAtThePointerInOneUndoStep) {
    drag({{10, 10}, {60, 10}});
    drag({{100, 100}, {140, 130}});
    press(HotkeyId::SelectAll);
    press(HotkeyId::Copy);
    fake.screens.cursor = {500, 400};
    press(HotkeyId::Paste);
    ASSERT_EQ(app->drawing.Strokes.size(), 4u);
    EXPECT_EQ(app->drawing.selected, 2);
    auto tail = std::span(app->drawing.Strokes).subspan(2);
    auto bounds = ink::inkBounds(tail);
    // The pasted group is moved so the top-left corner of its bounding box lands on the pointer at
    // (500, 400).
    EXPECT_DOUBLE_EQ(bounds.minX, 500);
    EXPECT_DOUBLE_EQ(bounds.minY, 400);
    // The dashed frame shows around the selection.
    EXPECT_EQ(fake.overlay.pixel(498, 398), 0xFF6589E8u);
    // One undo removes both pasted strokes at once.
    app->undo();
    EXPECT_EQ(app->drawing.Strokes.size(), 2u);
}

TEST_F(EditCommandsTest, PastedStrokesBoundToAWindowUndoAndRedoAsBound) {
    drag({{10, 10}, {60, 10}});
    press(HotkeyId::Copy);
    // The window anchor is visible, so the pasted stroke is bound to it and shares that same
    // anchor object.
    rec.tracking.anchor = std::make_shared<ink::inkAnchor>();
    rec.tracking.anchor->visible = true;
    rec.tracking.anchor->offset = {300, 200};
    fake.screens.cursor = {400, 300};
    press(HotkeyId::Paste);
    ASSERT_EQ(app->drawing.Strokes.size(), 2u);
    const ink::Stroke pasted = app->drawing.Strokes[1];
    EXPECT_EQ(pasted.anchor, rec.tracking.anchor);
    // The undo record holds the stroke already bound, so undo then redo gives back a stroke equal
    // to the one pasted, anchor included.
    EXPECT_EQ(app->drawing.undo.back().added, std::vector<ink::Stroke>{pasted});
    app->undo();
    app->redo();
    EXPECT_EQ(app->drawing.Strokes[1], pasted);
}

TEST_F(EditCommandsTest, PastedTextBecomesANoteOfSize30InThePaletteColour) {
    fake.screens.cursor = {200, 150};
    putText(std::string(2000, 'x'));
    press(HotkeyId::Paste);
    ASSERT_EQ(app->drawing.Strokes.size(), 1u);
    EXPECT_EQ(app->drawing.Strokes[0].Width, 30);
    // The pasted note takes the colour (255, 65, 85) and size 30, not the values stored in the
    // clipboard text.
    EXPECT_EQ(app->drawing.Strokes[0].Color, (ink::InkColor{255, 65, 85}));
    EXPECT_EQ(app->drawing.Strokes[0].Text.size(), 2000u);

    // One character over the limit is refused: the message shows in the title and the drawing
    // stays at one stroke.
    putText(std::string(2001, 'x'));
    press(HotkeyId::Paste);
    EXPECT_EQ(status(), "Scribolta · Il testo supera 2000 caratteri");
    EXPECT_EQ(app->drawing.Strokes.size(), 1u);

    fake.clipboard.items = {{"image/png", {0x89, 'P', 'N', 'G'}}};
    press(HotkeyId::Paste);
    EXPECT_EQ(status(), "Scribolta · Copia prima dei tratti Scribolta o un testo");
}

TEST_F(EditCommandsTest, ACopiedNotePastesBackAsANoteWithItsMask) {
    // The arguments are the text, the colour 1, 2, 3, the size 40 and the corner (30, 30); the
    // size becomes the stroke's Width.
    auto note = ink::makeTextStroke("nota", 1, 2, 3, 40, 30, 30);
    ASSERT_TRUE(note.has_value());
    app->drawing.Add(*note);
    press(HotkeyId::Copy);
    fake.screens.cursor = {600, 500};
    press(HotkeyId::Paste);
    ASSERT_EQ(app->drawing.Strokes.size(), 2u);
    const ink::Stroke& pasted = app->drawing.Strokes[1];
    EXPECT_EQ(pasted.Tool, ink::Tool::Text);
    EXPECT_EQ(pasted.Mask, note->Mask);
    EXPECT_EQ(pasted.Width, 40);
    EXPECT_EQ(pasted.Color, note->Color);
}

TEST_F(EditCommandsTest, ASelectionTooLargeForAPictureIsNotCopiedNorCut) {
    drag({{0, 0}, {4500, 4500}});  // its picture: 4500 + width + 8 squared pixels
    app->drawing.Resize(5000, 5000);
    drag({{0, 0}, {4500, 4500}});
    // The cut is refused because the picture would be too large, so the clipboard is never written
    // and the one stroke stays.
    press(HotkeyId::Cut);
    EXPECT_EQ(status(), "Scribolta · Selezione troppo grande per gli Appunti");
    EXPECT_EQ(fake.clipboard.writes, 0);
    EXPECT_EQ(app->drawing.Strokes.size(), 1u);
}

TEST_F(EditCommandsTest, ASessionLeavesTheDesktopInkAloneButNotTheNotebook) {
    drag({{10, 10}, {60, 10}});
    // As a participant in a shared session, copying the desktop ink is refused with a message and
    // nothing is written.
    rec.shared.currentRole = sharedview::Role::Participant;
    press(HotkeyId::Copy);
    EXPECT_EQ(
        status(),
        "Scribolta · Copia, taglia e incolla: disponibili sul desktop personale e nel quaderno");
    EXPECT_EQ(fake.clipboard.writes, 0);

    // Once the notebook is shown, copy and paste act on its page even in the session, and the
    // paste counts as one change to the page.
    rec.notebook.shown = true;
    rec.notebook.page.Resize(1200, 800);
    rec.notebook.page.Add(app->drawing.Strokes[0]);
    press(HotkeyId::Copy);
    EXPECT_EQ(fake.clipboard.writes, 1);
    fake.screens.cursor = {300, 150};
    press(HotkeyId::Paste);
    ASSERT_EQ(rec.notebook.page.Strokes.size(), 2u);
    EXPECT_EQ(rec.notebook.changes, 1);
    // At the pointer, in the page's units.
    auto bounds = ink::inkBounds(std::span(rec.notebook.page.Strokes).subspan(1));
    // The pointer at (300, 150) on screen is expected to land at (400, 200) in the page's units.
    EXPECT_DOUBLE_EQ(bounds.minX, 400);
    EXPECT_DOUBLE_EQ(bounds.minY, 200);
}

TEST_F(EditCommandsTest, NothingHappensWhileAStrokeIsDrawn) {
    drag({{10, 10}, {60, 10}});
    // The button is still down, so the copy and select-all that follow do nothing: there are no
    // clipboard writes and no selection.
    app->overlayMouseDown({100, 100});
    app->overlayMouseMove({150, 100}, true);
    press(HotkeyId::Copy);
    press(HotkeyId::SelectAll);
    EXPECT_EQ(fake.clipboard.writes, 0);
    EXPECT_EQ(app->drawing.selected, 0);
}

}  // namespace
}  // namespace scribolta::testing
