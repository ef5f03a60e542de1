// The notebook file: its exact form, the limits a file must meet to be
// loaded, and the paper a page is drawn on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "notebook/NotebookDocument.h"
#include "notebook/NotebookState.h"
#include "notebook/PagePixels.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::notebook {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::ErrorStartsWith;

// A two-point pencil stroke with a fixed colour and width; the encoding test shows the pencil
// written as Tool 4.
ink::Stroke line(double x0, double y0, double x1, double y1) {
    ink::Stroke s;
    s.Tool = ink::Tool::Pencil;
    s.Color = {10, 20, 30};
    s.Width = 2;
    s.Points = {{x0, y0}, {x1, y1}};
    return s;
}

// Builds a JSON array of count copies of page, e.g. pages(3) gives "[null,null,null]": a comma
// goes before every element but the first.
std::string pages(int count, std::string_view page = "null") {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::string(page);
    return out + "]";
}

TEST(NotebookDocument, IsWrittenCompactlyWithEmptyPagesAsNull) {
    // The default notebook has a single empty page, which the expected text writes as null; the
    // added page holds the stroke, and Page selects it.
    notebookDocument doc = defaultNotebook();
    doc.Pages.push_back({{line(1, 2, 3.5, 4)}});
    doc.Page = 1;
    auto text = encodeNotebook(doc);
    ASSERT_TRUE(text);
    // Keys come in the order Version, Page, Pages with no spaces, and whole numbers carry no
    // fractional part, as Width 2 and X 1 show beside 3.5.
    EXPECT_EQ(*text,
              R"({"Version":1,"Page":1,"Pages":[null,[{"Tool":4,"Color":{"R":10,"G":20,"B":30},)"
              R"("Width":2,"Points":[{"X":1,"Y":2},{"X":3.5,"Y":4}]}]]})");
    auto back = decodeNotebook(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, doc);
}

TEST(NotebookDocument, ReadsWhatItCanAndRefusesTheRest) {
    // Its width of 2001 is refused; the mask-too-wide case puts it on the second page, so pages
    // after the first are checked too.
    const std::string bigMask = R"([{"Tool":9,"MaskWidth":2001,"MaskHeight":1,"Mask":""}])";
    struct Case {
        std::string name;
        std::string text;
        std::int64_t page;  // the page opened, when accepted
        std::string error;
    };
    // Out-of-range pages are clamped, not refused: 7 with three pages opens index 2, and -4 opens
    // 0. Key case does not matter and unknown keys are skipped. 200 pages load, 201 do not. The
    // same Mask that fits a 2 × 1 mask is too short for 2 × 2, so the data must cover width times
    // height; negative sizes, width 2001 and height 1001 are refused.
    const Case cases[] = {
        {"page beyond the last", R"({"Version":1,"Page":7,"Pages":[null,[],null]})", 2, ""},
        {"negative page", R"({"Version":1,"Page":-4,"Pages":[null,null]})", 0, ""},
        {"keys in any case, unknown keys ignored",
         R"({"version":1,"PAGE":1,"pages":[null,null],"Extra":{"a":[1]}})", 1, ""},
        {"two hundred pages", R"({"Version":1,"Page":0,"Pages":)" + pages(200) + "}", 0, ""},
        {"a mask that fits",
         R"({"Version":1,"Pages":[[{"Tool":9,"Points":[{"X":1,"Y":1}],)"
         R"("MaskWidth":2,"MaskHeight":1,"Mask":"AP8="}]]})",
         0, ""},
        {"version 2", R"({"Version":2,"Page":0,"Pages":[null]})", 0, "unsupported notebook"},
        {"no version", R"({"Page":0,"Pages":[null]})", 0, "unsupported notebook"},
        {"no pages", R"({"Version":1,"Page":0,"Pages":[]})", 0, "unsupported notebook"},
        {"pages null", R"({"Version":1,"Page":0,"Pages":null})", 0, "unsupported notebook"},
        {"201 pages", R"({"Version":1,"Page":0,"Pages":)" + pages(201) + "}", 0,
         "unsupported notebook"},
        {"mask shorter than its size",
         R"({"Version":1,"Pages":[[{"Tool":9,"MaskWidth":2,"MaskHeight":2,"Mask":"AP8="}]]})", 0,
         "invalid text coverage"},
        {"negative mask size",
         R"({"Version":1,"Pages":[[{"Tool":9,"MaskWidth":-1,"MaskHeight":0}]]})", 0,
         "invalid text coverage"},
        {"mask too wide", R"({"Version":1,"Pages":[null,)" + bigMask + "]}", 0,
         "invalid text coverage"},
        {"mask too tall", R"({"Version":1,"Pages":[[{"Tool":9,"MaskWidth":0,"MaskHeight":1001}]]})",
         0, "invalid text coverage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = decodeNotebook(c.text);
        // An empty expected error marks an accepted case, and only then is the page compared.
        if (c.error.empty()) {
            ASSERT_TRUE(doc) << doc.error().text();
            EXPECT_EQ(doc->Page, c.page);
        } else {
            EXPECT_THAT(doc, ErrorIs(c.error));
        }
    }
    // Text after the object, and a version given as a string, are both refused.
    EXPECT_FALSE(decodeNotebook(R"({"Version":1,"Pages":[null]} x)"));
    EXPECT_FALSE(decodeNotebook(R"({"Version":"1","Pages":[null]})"));
    // Only spaces, one byte over the limit: the size error is reported, not a parse error.
    EXPECT_THAT(decodeNotebook(std::string(kNotebookMaxBytes + 1, ' ')),
                ErrorIs("notebook exceeds 32 MB"));
}

TEST(NotebookDocument, RefusesToWriteMoreThan32MiBAndKeepsTheFile) {
    scribolta::testing::TempDir dir;
    const std::string path = dir.file("notebook.json");
    std::ofstream(path) << "old";
    notebookDocument doc = defaultNotebook();
    ink::Stroke big = line(0, 0, 1, 1);
    // Each point encodes as {"X":123.25,"Y":456.5} plus a comma, 23 bytes, so 1,500,000 points
    // make about 34.5 million bytes, more than the 33,554,432 bytes of 32 MiB.
    big.Points.assign(1'500'000, {123.25, 456.5});
    doc.Pages[0].Strokes = {big};
    EXPECT_THAT(writeNotebook(path, doc),
                ErrorIs("notebook full (32 MB); export pages before adding more"));
    std::ifstream in(path);
    // The refused write leaves the earlier content "old" untouched and no temporary file behind.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(NotebookDocument, WritesAnOwnerOnlyFileWithoutLeavingTheTemporaryOne) {
    scribolta::testing::TempDir dir;
    const std::string path = dir.file("notebook.json");
    ASSERT_TRUE(writeNotebook(path, defaultNotebook()));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits, so only the permissions are compared: read and
    // write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(NotebookState, AnUnreadableFileIsKeptAndNeverOverwritten) {
    scribolta::testing::TempDir dir;
    const std::string path = dir.file("notebook.json");
    struct Case {
        std::string name;
        std::string content;
        std::string error;
    };
    const Case cases[] = {
        {"version 2", R"({"Version":2,"Page":0,"Pages":[null]})", "unsupported notebook"},
        {"no pages", R"({"Version":1,"Page":0,"Pages":[]})", "unsupported notebook"},
        {"201 pages", R"({"Version":1,"Page":0,"Pages":)" + pages(201) + "}",
         "unsupported notebook"},
        {"too large", std::string(kNotebookMaxBytes + 1, ' '), "notebook exceeds 32 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::trunc) << c.content;
        // A fresh state for every case, so one case's damage flag cannot carry into the next.
        notebookState note;
        loadNotebook(note, path);
        EXPECT_TRUE(note.damaged);
        EXPECT_EQ(note.saveError, "Could not read notebook. Original file kept: " + c.error);
        // A damaged file loads as the default notebook while the file on disk is left as it was.
        EXPECT_EQ(note.doc, defaultNotebook());
        note.drawing.Add(line(1, 1, 50, 50));
        note.pending = true;
        // Even with a change pending, saving is refused and the change stays pending; the file
        // still holds the unreadable content.
        EXPECT_FALSE(saveNotebook(note, path, 5000));
        EXPECT_TRUE(note.pending);
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content);
    }
}

// Only a missing file starts a new notebook: one that is there but cannot be
// read is kept like a damaged one.
TEST(NotebookState, AFileThatCannotBeReadIsKeptToo) {
    scribolta::testing::TempDir dir;
    const std::string path = dir.file("notebook.json");
    // A directory at the notebook path exists but cannot be read as a file, so loading reports a
    // read error rather than starting fresh.
    std::filesystem::create_directory(path);
    notebookState note;
    loadNotebook(note, path);
    EXPECT_TRUE(note.damaged);
    EXPECT_THAT(note.saveError,
                ::testing::StartsWith("Could not read notebook. Original file kept: read "));
    note.pending = true;
    EXPECT_FALSE(saveNotebook(note, path, 5000));
    // The save is refused and the directory is not replaced.
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(NotebookState, NoFileGivesOneEmptyPageWithoutAWord) {
    scribolta::testing::TempDir dir;
    notebookState note;
    loadNotebook(note, dir.file("notebook.json"));
    EXPECT_FALSE(note.damaged);
    EXPECT_EQ(note.saveError, "");
    EXPECT_EQ(note.doc, defaultNotebook());
    // The drawing is sized to the page even when no file exists.
    EXPECT_EQ(note.drawing.Width, kPageWidth);
    EXPECT_EQ(note.drawing.Height, kPageHeight);
}

TEST(NotebookState, SavesAfter700MsSinceTheLastWriteAndNotDuringAStroke) {
    scribolta::testing::TempDir dir;
    const std::string path = dir.file("notebook.json");
    notebookState note;
    loadNotebook(note, path);
    note.lastSave = 10'000;
    note.drawing.Add(line(1, 1, 9, 9));
    note.pending = true;
    // Exactly 700 ms after the last save is not yet due, 701 ms is: the delay must be passed, not
    // merely reached.
    EXPECT_FALSE(autosaveDue(note, 10'700));
    EXPECT_TRUE(autosaveDue(note, 10'701));
    note.current = line(2, 2, 3, 3);
    // A stroke still being drawn holds the save back, and so does an active text drag; each
    // refusal leaves pending set.
    EXPECT_FALSE(saveNotebook(note, path, 10'701));
    note.current.reset();
    EXPECT_FALSE(saveNotebook(note, path, 10'701, TextDrag::Active));
    EXPECT_TRUE(saveNotebook(note, path, 10'701));
    EXPECT_FALSE(note.pending);
    EXPECT_EQ(note.lastSave, 10'701);
    // A save sets lastSave to the time passed in and clears pending.
    EXPECT_FALSE(autosaveDue(note, 20'000));  // nothing pending

    // The pages encoded at the last save are reused: the file is what a
    // fresh encoding of every page gives.
    note.drawing.Add(line(4, 4, 8, 8));
    note.pending = true;
    // Both the shown drawing and an added page change before this save, so the file check covers
    // the current page and a new empty one.
    note.doc.Pages.emplace_back();
    ASSERT_TRUE(saveNotebook(note, path, 12'000));
    std::ifstream file(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), *encodeNotebook(note.doc));

    notebookState again;
    // Loading the saved file gives back the same strokes and the same rendered pixels.
    loadNotebook(again, path);
    EXPECT_EQ(again.drawing.Strokes, note.drawing.Strokes);
    EXPECT_EQ(again.drawing.Pixels, note.drawing.Pixels);
}

TEST(NotebookState, AFailedWriteKeepsTheChangesPendingWithItsError) {
    scribolta::testing::TempDir dir;
    const std::string path = dir.file("notebook.json");
    std::filesystem::create_directory(path);  // the rename cannot replace a folder
    notebookState note;
    // No load here: the state is built by hand with a page-sized drawing.
    note.drawing.Resize(kPageWidth, kPageHeight);
    note.pending = true;
    EXPECT_FALSE(saveNotebook(note, path, 1000));
    EXPECT_TRUE(note.pending);
    // The error names the step that failed, here the rename.
    EXPECT_THAT(note.saveError, ::testing::StartsWith("rename "));
}

// The paper, literally: pink margin at x = 72, grey-blue lines every 24
// units from the corner, cream elsewhere; ink laid over with rounding.
TEST(PagePixels, ShowsTheInkOverSquaredPaper) {
    ink::Drawing d;
    d.Resize(kPageWidth, kPageHeight);
    // Premultiplied, with alpha 0x80, red 0x40, and green and blue zero.
    const std::uint32_t ink = 0x80400000;  // half-opaque dark red, premultiplied
    d.Pixels[static_cast<std::size_t>(100) * kPageWidth + 100] = ink;
    const auto page = notebookPagePixels(d);
    auto at = [&](int x, int y) { return page[static_cast<std::size_t>(y) * kPageWidth + x]; };
    // Column 72 is margin, and at y = 24 the margin wins over the line.
    EXPECT_EQ(at(72, 5), 0xFFF0A9BFu);
    EXPECT_EQ(at(72, 24), 0xFFF0A9BFu);
    // x = 0, y = 0, x = 48 = 2 × 24 and y = 792 all fall on lines.
    EXPECT_EQ(at(0, 5), 0xFFD4E4EEu);
    EXPECT_EQ(at(5, 0), 0xFFD4E4EEu);
    EXPECT_EQ(at(48, 5), 0xFFD4E4EEu);
    EXPECT_EQ(at(5, 799 - 7), 0xFFD4E4EEu);  // 792 = 33 × 24
    // Cream away from margin and lines, including just past both at (73, 25).
    EXPECT_EQ(at(5, 5), 0xFFFFFDF6u);
    EXPECT_EQ(at(73, 25), 0xFFFFFDF6u);
    // Paper shows through in proportion to 255 − alpha, rounded to nearest, using the cream's own
    // channels: red 64 + (255 × 127 + 127) / 255 = 64 + 127 = 191, green (253 × 127 + 127) / 255 =
    // 126, blue (246 × 127 + 127) / 255 = 123.
    auto blend = [](int inkC, int paperC) { return inkC + (paperC * (255 - 0x80) + 127) / 255; };
    const std::uint32_t expected = 0xFF000000u | (blend(0x40, 255) << 16) | (blend(0, 253) << 8) |
                                   static_cast<std::uint32_t>(blend(0, 246));
    // (100, 100) lies on no line and not on the margin, so the ink blends over cream.
    EXPECT_EQ(at(100, 100), expected);
}

}  // namespace
}  // namespace scribolta::notebook
