// The notebook window on the fake platform: buttons, canvas, drawing with
// the toolbar's tools, pages, titles, closing and the PNG export.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "notebook/Canvas.h"
#include "notebook/SquaredNotebook.h"
#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakePlatform.h"
#include "support/SavedPng.h"
#include "support/TempDir.h"
#include "support/Told.h"

namespace scribolta::notebook {
namespace {

using platform::Point;
using platform::Rect;

// The desktop as the notebook sees it: a tool, a colour, a size.
struct TestDesk final : NotebookDesk {
    // The desk answers with whatever the test stored, plus a fixed palette colour that strokes can
    // be compared against.
    ink::Tool currentTool() const override { return tool; }
    ink::InkColor paletteColor() const override { return {255, 65, 85}; }
    double currentInkSize() const override { return inkSize; }
    // Choosing any tool but the mouse turns drawing hotkeys on, so hotkeysOn shows whether the
    // notebook selected a tool again.
    void selectTool(ink::Tool t) override {
        tool = t;
        hotkeysOn = t != ink::Tool::Mouse;
    }
    void pauseDrawingHotkeys() override { hotkeysOn = false; }
    void restackWindows() override { ++restacks; }
    bool screenSaveRunning() const override { return saving; }
    void setScreenSaveRunning(bool on) override { saving = on; }
    // Page text drags never start, so every drag in these tests draws.
    bool startPageTextDrag(ink::Drawing&, ink::Point) override { return false; }
    void updatePageTextDrag(ink::Drawing&, ink::Point) override {}
    void finishPageTextDrag(ink::Drawing&, bool) override {}
    bool pageTextDragActive() const override { return false; }
    // Records where page text was begun, for the Text button test.
    void beginPageText(ink::Point at) override { textAt.push_back(at); }
    void finishPageText() override {}

    ink::Tool tool = ink::Tool::Mouse;
    double inkSize = 1;
    bool hotkeysOn = false, saving = false;
    int restacks = 0;
    std::vector<ink::Point> textAt;
};

class NotebookTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so dir_ exists before env_ points XDG_DATA_HOME at
    // it, and the notebook file lands inside the temporary directory.
    NotebookTest() : env_("XDG_DATA_HOME", dir_.path().c_str()) {}

    void start() {
        // An ASSERT in a helper returns only from the helper; the calling test carries on.
        book = std::make_unique<SquaredNotebook>(window, dialog, fake.shell, clock);
        ASSERT_TRUE(book->start(desk));
    }
    // The notebook file under XDG_DATA_HOME; writeFile places one there before start to test
    // loading.
    std::string path() const { return dir_.path() + "/ScriboltaBeta/notebook.json"; }
    std::string fileText() const {
        std::ifstream in(path());
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void writeFile(const std::string& text) {
        std::filesystem::create_directories(dir_.path() + "/ScriboltaBeta");
        std::ofstream(path()) << text;
    }
    std::vector<std::string> told() const { return scribolta::testing::textsTold(fake.shell); }

    scribolta::testing::TempDir dir_;
    scribolta::testing::ScopedEnv env_;
    platform::fake::FakeInstanceHub instances;
    // Built from instances, which is declared before it for that reason of order.
    platform::fake::FakePlatform fake{instances};
    platform::fake::FakeNotebookWindow window;
    platform::fake::FakeSaveDialog dialog;
    ManualClock clock{1'700'000'000'000};
    TestDesk desk;
    std::unique_ptr<SquaredNotebook> book;
};

TEST(NotebookCanvas, FitsThePageBelowTheButtons) {
    struct Case {
        platform::Size client;
        Rect canvas;
    };
    // For 920 × 700 the page fits the width: 920 − 2 × 12 = 896, and 896 × 800 / 1200 = 597.33
    // gives height 597. For 2000 × 866 the height limits it to 800, so the 1200-wide page is
    // centred at (2000 − 1200) / 2 = 400. At 10 × 10 the canvas shrinks to one pixel, left at 4.
    const Case cases[] = {
        {{920, 700}, {12, 54, 12 + 896, 54 + 597}},
        {{1224, 866}, {12, 54, 1212, 854}},   // exactly one page unit per pixel
        {{2000, 866}, {400, 54, 1600, 854}},  // wide: centred across
        {{10, 10}, {4, 54, 5, 55}},           // no room: one pixel
    };
    for (const Case& c : cases) EXPECT_EQ(noteCanvas(c.client), c.canvas);
    const Rect canvas = noteCanvas({920, 700});
    // 448 is half of 896, so it maps to half the 1200-unit width; a point above the canvas gives a
    // negative Y instead of being clamped.
    EXPECT_EQ(pagePoint(canvas, {12, 54}).X, 0);
    EXPECT_DOUBLE_EQ(pagePoint(canvas, {12 + 448, 54}).X, 600);
    EXPECT_LT(pagePoint(canvas, {5, 40}).Y, 0);
}

TEST_F(NotebookTest, OpensWithItsEightButtonsAndThePencil) {
    start();
    book->toggleNotebook();
    EXPECT_TRUE(book->visible());
    EXPECT_TRUE(window.shown);
    // The window is 920 × 700 at (80, 260).
    EXPECT_EQ(window.rect, (Rect{80, 260, 1000, 960}));
    std::vector<std::pair<int, std::string>> seen;
    // Buttons run left to right from x = 12, 6 pixels apart, all at top 10 and 30 tall; only the
    // last one's width is checked.
    int x = 12;
    for (const auto& [id, b] : window.buttons) {
        seen.emplace_back(id, b.label);
        EXPECT_EQ(b.rect.left, x) << b.label;
        EXPECT_EQ(b.rect.top, 10);
        EXPECT_EQ(b.rect.height(), 30);
        x = b.rect.right + 6;
    }
    EXPECT_THAT(seen,
                ::testing::ElementsAre(std::pair{300, "Previous"}, std::pair{301, "Next"},
                                       std::pair{302, "New page"}, std::pair{303, "Save PNG"},
                                       std::pair{304, "Undo"}, std::pair{305, "Redo"},
                                       std::pair{306, "Text"}, std::pair{307, "Back to screen"}));
    EXPECT_EQ(window.buttons.at(307).rect.width(), 114);
    // Opening the notebook selects the pencil.
    EXPECT_EQ(desk.tool, ink::Tool::Pencil);
    EXPECT_EQ(window.title, "Notebook · Page 1 / 1 · Saved locally");
    EXPECT_TRUE(told().empty());

    // Closing hides, returns to the mouse; opening again reuses the window.
    window.click(307);
    EXPECT_FALSE(window.shown);
    EXPECT_EQ(desk.tool, ink::Tool::Mouse);
    book->toggleNotebook();
    // Opening again shows the same window instead of creating another.
    EXPECT_EQ(window.creations, 1);
}

TEST_F(NotebookTest, TurnsAScreenPositionIntoPageUnitsThroughItsCanvas) {
    start();
    book->toggleNotebook();
    const Rect canvas = noteCanvas({window.client.width, window.client.height});
    // The canvas corner in screen coordinates is the window origin plus the canvas offset.
    const Point corner{window.rect.left + canvas.left, window.rect.top + canvas.top};
    EXPECT_EQ(book->pagePointAt(corner.x, corner.y), (ink::Point{0, 0}));
    const ink::Point far = book->pagePointAt(corner.x + canvas.width(), corner.y + canvas.height());
    // The far corner of the canvas maps to the far corner of the 1200 × 800 page.
    EXPECT_DOUBLE_EQ(far.X, 1200);
    EXPECT_DOUBLE_EQ(far.Y, 800);
}

TEST_F(NotebookTest, AWindowThatCannotBeMadeIsReported) {
    start();
    window.refuseCreate = true;
    book->toggleNotebook();
    EXPECT_FALSE(book->visible());
    // The failure is told to the user and the notebook stays hidden.
    EXPECT_THAT(told(), ::testing::ElementsAre("Could not open notebook."));
}

TEST_F(NotebookTest, DrawsWithTheToolbarsToolAtPageWidths) {
    start();
    book->toggleNotebook();
    window.client = {920, 700};
    desk.tool = ink::Tool::Marker;
    desk.inkSize = 1.5;
    // The middle point is halfway across the canvas, page X 600; the last lies outside the canvas
    // and past the page.
    window.drag({{12, 54}, {12 + 448, 54 + 298}, {2000, 2000}});
    ASSERT_EQ(book->state().drawing.Strokes.size(), 1u);
    const ink::Stroke& s = book->state().drawing.Strokes[0];
    EXPECT_EQ(s.Tool, ink::Tool::Marker);
    EXPECT_EQ(s.Width, 12);  // 8 × 1.5, no screen density
    EXPECT_EQ(s.Color, (ink::InkColor{255, 65, 85}));
    ASSERT_EQ(s.Points.size(), 3u);
    EXPECT_DOUBLE_EQ(s.Points[1].X, 600);
    EXPECT_GT(s.Points[2].X, kPageWidth);  // kept off the page; clipped when painted
    // The mouse capture is released when the drag ends.
    EXPECT_FALSE(window.captured);
    // "Saving…" marks a change not yet written.
    EXPECT_EQ(window.title, "Notebook · Page 1 / 1 · Saving…");

    // An arrow keeps two points however long the drag.
    desk.tool = ink::Tool::Arrow;
    window.drag({{100, 100}, {120, 110}, {140, 120}, {160, 130}, {300, 300}});
    EXPECT_EQ(book->state().drawing.Strokes.back().Points.size(), 2u);

    // Off the canvas, or with the mouse, nothing starts.
    window.events().notebookMouseDown({5, 20});
    desk.tool = ink::Tool::Mouse;
    // {5, 20} lies above the canvas top of 54, so the first press starts nothing; with the mouse
    // tool the second does not either.
    window.events().notebookMouseDown({100, 100});
    EXPECT_FALSE(book->state().current);

    // The page shown is the ink over the paper, in the canvas.
    desk.tool = ink::Tool::Pen;
    window.events().notebookMouseDown({300, 300});
    window.events().notebookMouseMove({400, 300}, true);
    auto picture = window.paint();
    EXPECT_EQ(picture.dest, noteCanvas({920, 700}));
    // The paint always holds the full 1200 × 800 page, to be scaled into the canvas rectangle.
    ASSERT_EQ(picture.pixels.size(), 1200u * 800u);
    // Screen (350, 300) lies halfway along the pen stroke from (300, 300) to (400, 300); its page
    // point indexes the pixels row by row.
    const ink::Point mid = pagePoint(picture.dest, {350, 300});
    const auto shown =
        picture.pixels[static_cast<std::size_t>(mid.Y) * 1200 + static_cast<std::size_t>(mid.X)];
    EXPECT_NE(shown, 0xFFFFFDF6u);  // the stroke in progress shows
    // Losing the capture drops it.
    window.events().notebookCaptureLost();
    EXPECT_FALSE(book->state().current);
    // Only the marker and arrow strokes remain.
    EXPECT_EQ(book->state().drawing.Strokes.size(), 2u);
}

TEST_F(NotebookTest, TurnsPagesAndStopsAt200) {
    start();
    book->toggleNotebook();
    window.drag({{100, 100}, {200, 200}});
    window.click(300);  // "Previous" on the first page stays there, and saves
    EXPECT_EQ(book->state().doc.Page, 0);
    EXPECT_EQ(window.title, "Notebook · Page 1 / 1 · Saved locally");
    // The file starts with page 0 holding the stroke, written with the pencil's Tool 4.
    EXPECT_THAT(fileText(), ::testing::StartsWith(R"({"Version":1,"Page":0,"Pages":[[{"Tool":4,)"));

    window.click(302);
    window.click(302);
    EXPECT_EQ(window.title, "Notebook · Page 3 / 3 · Saved locally");
    // New pages open empty and become the shown page.
    EXPECT_TRUE(book->state().drawing.Strokes.empty());
    // The empty new pages are written as null after the first page's strokes.
    EXPECT_THAT(fileText(), ::testing::EndsWith(R"(}],null,null]})"));
    window.click(300);
    window.click(300);
    // Going back shows the first page's stroke again.
    EXPECT_EQ(book->state().drawing.Strokes.size(), 1u);
    EXPECT_EQ(window.title, "Notebook · Page 1 / 3 · Saved locally");

    // 3 + 197 = 200 pages, still without a message.
    for (int i = 0; i < 197; ++i) window.click(302);
    EXPECT_EQ(window.title, "Notebook · Page 200 / 200 · Saved locally");
    EXPECT_TRUE(told().empty());
    window.click(302);
    // The 201st page is refused with a message, and the count stays 200.
    EXPECT_THAT(told(), ::testing::ElementsAre("Maximum 200 pages."));
    EXPECT_EQ(book->state().doc.Pages.size(), 200u);
}

TEST_F(NotebookTest, EditsUndoRedoAndTheTextButton) {
    start();
    book->toggleNotebook();
    window.drag({{100, 100}, {200, 200}});
    window.drag({{100, 200}, {200, 300}});
    // Undo removes the last stroke; redo below brings it back.
    window.click(304);
    EXPECT_EQ(book->state().drawing.Strokes.size(), 1u);
    window.click(305);
    EXPECT_EQ(book->state().drawing.Strokes.size(), 2u);
    book->notebookEdit(NotebookEdit::Clear);
    EXPECT_TRUE(book->state().drawing.Strokes.empty());
    // The Text button selects the text tool, and a press at the canvas corner begins text at page
    // X 0.
    window.click(306);
    EXPECT_EQ(desk.tool, ink::Tool::Text);
    window.events().notebookMouseDown({12, 54});
    ASSERT_EQ(desk.textAt.size(), 1u);
    EXPECT_EQ(desk.textAt[0].X, 0);
    // Buttons do nothing while a screen save runs.
    desk.saving = true;
    // While a screen save runs, "New page" adds nothing.
    window.click(302);
    EXPECT_EQ(book->state().doc.Pages.size(), 1u);
}

TEST_F(NotebookTest, AutosavesOnTheFirstTickAfter700Ms) {
    start();
    book->toggleNotebook();
    window.click(300);  // a save now: the clock starts from here
    // autosave takes the time passed in, so t0 + 700 and t0 + 701 are measured from this save.
    const std::int64_t t0 = clock.unixMillis();
    window.drag({{100, 100}, {200, 200}});
    window.drag({{100, 200}, {200, 300}});
    book->autosave(t0 + 700);
    EXPECT_EQ(window.title, "Notebook · Page 1 / 1 · Saving…");
    // At exactly 700 ms nothing is written, and the file still holds the default one-page
    // notebook.
    EXPECT_EQ(fileText(), R"({"Version":1,"Page":0,"Pages":[null]})");
    // One millisecond later the save is due.
    book->autosave(t0 + 701);
    EXPECT_EQ(window.title, "Notebook · Page 1 / 1 · Saved locally");
    auto saved = decodeNotebook(fileText());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Pages[0].Strokes.size(), 2u);  // both changes in one write
}

TEST_F(NotebookTest, SurvivesARestartOnItsPage) {
    // Page 7 with three pages opens the third, as the decoder clamps it.
    writeFile(R"({"Version":1,"Page":7,"Pages":[null,null,null]})");
    start();
    book->toggleNotebook();
    EXPECT_EQ(window.title, "Notebook · Page 3 / 3 · Saved locally");
    window.drag({{100, 100}, {200, 200}});
    // The second notebook later shows this stroke, so closing left it in the file.
    window.click(307);
    const auto strokes = book->state().drawing.Strokes;

    // The first notebook is destroyed before the second starts on a new fake window but the same
    // file.
    book.reset();
    platform::fake::FakeNotebookWindow second;
    SquaredNotebook again(second, dialog, fake.shell, clock);
    ASSERT_TRUE(again.start(desk));
    again.toggleNotebook();
    EXPECT_EQ(second.title, "Notebook · Page 3 / 3 · Saved locally");
    EXPECT_EQ(again.shownPage()->Strokes, strokes);
}

TEST_F(NotebookTest, AnUnreadableFileIsToldAndClosingWithChangesIsRefused) {
    const std::string damaged = R"({"Version":2,"Page":0,"Pages":[null]})";
    writeFile(damaged);
    start();
    book->toggleNotebook();
    const std::string error = "Could not read notebook. Original file kept: unsupported notebook";
    // The load error is told once at opening and repeated in the title.
    EXPECT_THAT(told(), ::testing::ElementsAre(error));
    EXPECT_EQ(window.title, "Notebook · Page 1 / 1 · SAVE ERROR: " + error);
    window.drag({{100, 100}, {200, 200}});
    book->closeNotebook();
    // Closing with unsaved changes over a damaged file is refused: the window stays open and the
    // user is told to export the page.
    EXPECT_TRUE(book->visible());
    EXPECT_EQ(told().back(),
              "Notebook not saved: " + error + "\nKeep Scribolta open and export the page as PNG.");
    book->autosave(clock.unixMillis() + 10'000);
    // Even well past the autosave delay, the damaged file keeps its content.
    EXPECT_EQ(fileText(), damaged);
}

TEST_F(NotebookTest, ExportsThePageAsPNG) {
    start();
    book->toggleNotebook();
    desk.tool = ink::Tool::Brush;
    window.events().notebookMouseDown({100, 100});
    // The stroke is still in progress when the export starts.
    window.events().notebookMouseMove({300, 200}, true);
    const std::string target = dir_.file("page.png");
    dialog.answers.push_back(target);
    // Runs while the dialog is open: a screen save is marked running and drawing hotkeys are
    // paused.
    dialog.whileOpen = [&] {
        EXPECT_TRUE(desk.saving);
        EXPECT_FALSE(desk.hotkeysOn);
    };
    book->saveNotebookPNG();
    EXPECT_EQ(book->state().drawing.Strokes.size(), 1u);  // the stroke was kept first
    EXPECT_THAT(told(), ::testing::ElementsAre("Notebook page saved to:\n" + target));
    // The dialog is owned by the notebook window.
    EXPECT_EQ(dialog.asked.at(0).owner, platform::DialogOwner::Notebook);
    EXPECT_FALSE(desk.saving);
    EXPECT_EQ(desk.tool, ink::Tool::Brush);
    // hotkeysOn turns true only through selectTool with a tool other than the mouse, so the
    // notebook selected the brush again after the dialog.
    EXPECT_TRUE(desk.hotkeysOn);

    auto png = scribolta::testing::savedPng(target);
    ASSERT_TRUE(png) << png.error().text();
    EXPECT_EQ(png->width(), 1200);
    EXPECT_EQ(png->height(), 800);
    // Row 5 at x = 72 is margin: 240, 169, 191, 255 are the bytes F0, A9, BF, FF of 0xFFF0A9BF in
    // R, G, B, A order.
    EXPECT_THAT(
        std::vector<std::uint8_t>(png->row(5).begin() + 72 * 4, png->row(5).begin() + 73 * 4),
        ::testing::ElementsAre(240, 169, 191, 255));

    // Cancelling says nothing and writes nothing.
    std::filesystem::remove(target);
    // Only one answer was queued, so this request gets none: the cancelled case.
    book->saveNotebookPNG();
    EXPECT_EQ(told().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace scribolta::notebook
