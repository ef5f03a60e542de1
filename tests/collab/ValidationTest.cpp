/*
 * Checks the collab validation and geometry helpers against tables of cases. validPoint bounds
 * coordinates, ValidateMark runs its checks in a fixed order and returns the message of the first
 * failure, HitTest picks a mark by its distance in pixels, ColorFor yields fixed colour strings,
 * and ValidName cleans display names. Each failing expectation is tagged with its input or case
 * name so the broken case shows in the output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "collab/Fixtures.h"
#include "collab/Validation.h"
#include "support/Matchers.h"

namespace scribolta::collab {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::Succeeds;
using testing::makeMark;

// inf and nan let the cases check that coordinates, widths and font sizes that are not finite are
// rejected, not only finite values out of range.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The limits 0 and 1 are inside the square and a step of 0.0001 past either is outside. NaN or an
// infinity in either coordinate fails.
TEST(ValidationTest, ValidPointAcceptsOnlyTheClosedUnitSquare) {
    struct Case {
        double x, y;
        bool valid;
    };
    for (auto c : {Case{0, 0, true}, Case{1, 1, true}, Case{0.5, 1, true},
                   Case{-0.0001, 0.5, false}, Case{0.5, 1.0001, false}, Case{nan, 0, false},
                   Case{0, inf, false}, Case{-inf, 0, false}}) {
        // The streamed coordinates name the failing pair, since the loop body is the same for
        // every case.
        EXPECT_EQ(validPoint(c.x, c.y), c.valid) << c.x << "," << c.y;
    }
}

// The fixture id "note-0000001" has 12 bytes, the shortest id accepted below, so only the text and
// the font size decide whether a note case passes.
Mark textNote(std::string text, double fontSize) {
    Mark m = makeMark("note-0000001", 1);
    m.Tool = "text";
    m.Text = std::move(text);
    m.FontSize = fontSize;
    return m;
}

// Used with "è", which is two bytes in UTF-8: 500 copies make 1000 bytes yet are accepted, so the
// note limit counts characters, not bytes.
std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Where a case breaks two rules, the expected message belongs to the earlier check. The cases pin
// this order: id and point count, then point range, then width, then tool.
TEST(ValidationTest, ValidateMarkChecksInOrderAndNamesTheFirstFault) {
    struct Case {
        const char* what;
        Mark mark;
        // nullptr means the case expects success instead of an error message.
        const char* error;  // nullptr: valid
    };
    // Starts from a valid three-point stroke and applies a single change, so each case differs
    // from a valid mark only in what its lambda sets.
    auto with = [](auto change) {
        Mark m = makeMark("stroke-00001", 3);
        change(m);
        return m;
    };
    // Accepted limits: ids of 12 to 64 bytes with no line feed, carriage return or NUL, 1 to 4096
    // points, width from 0.0001 to 0.08, and note text of 1 to 500 characters that is not all
    // whitespace, at a font size from 0.003 to 0.15.
    std::vector<Case> cases = {
        {"plain stroke", makeMark("stroke-00001", 3), nullptr},
        {"12-byte id", makeMark(std::string(12, 'a')), nullptr},
        {"64-byte id", makeMark(std::string(64, 'a')), nullptr},
        {"11-byte id", makeMark(std::string(11, 'a')), "Tratto non valido o troppo lungo"},
        {"65-byte id", makeMark(std::string(65, 'a')), "Tratto non valido o troppo lungo"},
        {"line feed in id", makeMark("stroke\n00001"), "Tratto non valido o troppo lungo"},
        {"carriage return in id", makeMark("stroke\r00001"), "Tratto non valido o troppo lungo"},
        {"NUL in id",
         makeMark(std::string("stroke\0"
                              "00001",
                              12)),
         "Tratto non valido o troppo lungo"},
        {"no points", with([](Mark& m) { m.Points = {}; }), "Tratto non valido o troppo lungo"},
        {"4096 points", makeMark("stroke-00001", 4096), nullptr},
        {"4097 points", makeMark("stroke-00001", 4097), "Tratto non valido o troppo lungo"},
        {"bad id before bad point", with([](Mark& m) {
             // "short" has 5 bytes and (2, 2) lies off the square, yet the id message is expected.
             m.ID = "short";
             m.Points = {{2, 2}};
         }),
         "Tratto non valido o troppo lungo"},
        {"point outside", with([](Mark& m) {
             // Only the second point is outside, so every point is checked, not just the first.
             m.Points = {{0.5, 0.5}, {1.0001, 0.5}};
         }),
         "Punto fuori dalla schermata condivisa"},
        {"NaN point", with([](Mark& m) {
             // NaN fails the range check here just as it does in validPoint.
             m.Points = {{nan, 0.5}};
         }),
         "Punto fuori dalla schermata condivisa"},
        {"bad point before bad width", with([](Mark& m) {
             m.Points = {{-1, 0}};
             // A width of 0 is also invalid, but the point message comes first.
             m.Width = 0;
         }),
         "Punto fuori dalla schermata condivisa"},
        {"width 0.0001", with([](Mark& m) { m.Width = 0.0001; }), nullptr},
        {"width 0.08", with([](Mark& m) { m.Width = 0.08; }), nullptr},
        {"width 0.00009", with([](Mark& m) { m.Width = 0.00009; }), "Spessore non valido"},
        {"width 0.0801", with([](Mark& m) { m.Width = 0.0801; }), "Spessore non valido"},
        {"width NaN", with([](Mark& m) { m.Width = nan; }), "Spessore non valido"},
        {"bad width before bad tool", with([](Mark& m) {
             // An infinite width together with an unknown tool still yields the width message.
             m.Width = inf;
             m.Tool = "laser";
         }),
         "Spessore non valido"},
        {"note", textNote("Ciao\nmondo", 0.02), nullptr},
        {"note of 500 characters", textNote(repeat("è", 500), 0.02), nullptr},
        {"note of 501 characters", textNote(repeat("è", 501), 0.02), "Nota di testo non valida"},
        {"blank note", textNote(" \t\n ", 0.02), "Nota di testo non valida"},
        {"empty note", textNote("", 0.02), "Nota di testo non valida"},
        {"font size 0.15", textNote("x", 0.15), nullptr},
        {"font size 0.003", textNote("x", 0.003), nullptr},
        {"font size 0.1501", textNote("x", 0.1501), "Nota di testo non valida"},
        {"font size 0.0029", textNote("x", 0.0029), "Nota di testo non valida"},
        {"font size NaN", textNote("x", nan), "Nota di testo non valida"},
        {"pointer is no mark tool", with([](Mark& m) { m.Tool = "pointer"; }),
         "Strumento sconosciuto"},
        {"unknown tool", with([](Mark& m) { m.Tool = "laser"; }), "Strumento sconosciuto"},
        {"tool names are exact", with([](Mark& m) { m.Tool = "Pen"; }), "Strumento sconosciuto"},
    };
    // The seven stroke tools that pass. "text" is tested through textNote, and "pointer" and "Pen"
    // fail above. The lambda captures name by reference, which is safe because with() calls it at
    // once.
    for (const char* name : {"pen", "arrow", "brush", "eraser", "marker", "pencil", "highlight"})
        cases.push_back({name, with([&](Mark& m) { m.Tool = name; }), nullptr});
    for (const auto& c : cases) {
        if (c.error)
            EXPECT_THAT(ValidateMark(c.mark), ErrorIs(c.error)) << c.what;
        else
            EXPECT_THAT(ValidateMark(c.mark), Succeeds()) << c.what;
    }
}

// Builds the mark directly instead of through the fixture, so tool, width and points are exactly
// those given and every other field keeps its default.
Mark line(std::string id, std::string tool, double width, std::vector<Point> points) {
    Mark m;
    m.ID = std::move(id);
    m.Tool = std::move(tool);
    m.Width = width;
    m.Points = PointList(std::move(points));
    return m;
}

// With width 0.0001, width × 1000 × 0.5 + 4 comes to about 4.05 px. Yet 5.9 px from the line still
// hits and 6.5 px misses, so a larger minimum tolerance applies.
TEST(ValidationTest, HitTestMeasuresInPixelsWithAMinimumTolerance) {
    // 1000 × 500 pixels: a thin horizontal stroke at y = 0.5 (250 px).
    std::vector<Mark> marks = {line("thin", "pen", 0.0001, {{0.1, 0.5}, {0.9, 0.5}})};
    // Dividing by the 500 px height turns 5.9 into a vertical offset of 5.9 px.
    EXPECT_EQ(HitTest(marks, 1000, 500, 0.5, 0.5 + 5.9 / 500), &marks[0]);
    EXPECT_EQ(HitTest(marks, 1000, 500, 0.5, 0.5 + 6.5 / 500), nullptr);
    // Past the end the distance is to the end point.
    EXPECT_EQ(HitTest(marks, 1000, 500, 0.9059, 0.5), &marks[0]);
    // 0.9059 and 0.9065 lie 5.9 and 6.5 px past the end at x = 0.9 (× 1000 px), so the same limit
    // holds around the end point as beside the line.
    EXPECT_EQ(HitTest(marks, 1000, 500, 0.9065, 0.5), nullptr);
    // A wide stroke: tolerance 0.02 × 1000 × 0.5 + 4 = 14 px.
    marks[0].Width = 0.02;
    // Just inside and just outside the 14 px tolerance of the wide stroke.
    EXPECT_EQ(HitTest(marks, 1000, 500, 0.5, 0.5 + 13.9 / 500), &marks[0]);
    EXPECT_EQ(HitTest(marks, 1000, 500, 0.5, 0.5 + 14.1 / 500), nullptr);
    // A NaN coordinate matches no mark.
    EXPECT_EQ(HitTest(marks, 1000, 500, nan, 0.5), nullptr);
    EXPECT_EQ(HitTest(marks, 1000, 500, 0.5, 1.01), nullptr);
}

TEST(ValidationTest, HitTestOnOnePointStrokeMeasuresToThatPoint) {
    std::vector<Mark> marks = {line("dot", "pen", 0.0001, {{0.5, 0.5}})};
    // 0.004 on each axis of a 1000 px screen is 4 px each way, √(16 + 16) ≈ 5.7 px. At 0.005 it is
    // 5 px each way, ≈ 7.1 px.
    EXPECT_EQ(HitTest(marks, 1000, 1000, 0.5 + 0.004, 0.5 + 0.004), &marks[0]);  // 5.7 px
    EXPECT_EQ(HitTest(marks, 1000, 1000, 0.5 + 0.005, 0.5 + 0.005), nullptr);    // 7.1 px
}

// The arrow is measured against the segment from (0.1, 0.1) to (0.9, 0.1), on which (0.5, 0.1)
// lies. The pen's first segment, from (0.1, 0.1) to (0.5, 0.9), passes exactly through (0.3, 0.5).
TEST(ValidationTest, HitTestUsesOnlyTheEndsOfAnArrow) {
    // The middle point is far off the straight line; for a pen it counts.
    std::vector<Point> pts = {{0.1, 0.1}, {0.5, 0.9}, {0.9, 0.1}};
    std::vector<Mark> arrow = {line("arrow", "arrow", 0.001, pts)};
    std::vector<Mark> pen = {line("pen", "pen", 0.001, pts)};
    EXPECT_EQ(HitTest(arrow, 1000, 1000, 0.5, 0.1), &arrow[0]);
    EXPECT_EQ(HitTest(pen, 1000, 1000, 0.5, 0.1), nullptr);
    EXPECT_EQ(HitTest(arrow, 1000, 1000, 0.3, 0.5), nullptr);
    EXPECT_EQ(HitTest(pen, 1000, 1000, 0.3, 0.5), &pen[0]);
}

// Later entries in the vector count as newer, so the marker wins over the pen. An eraser stroke
// over the point makes the result nullptr instead of falling back to an older mark.
TEST(ValidationTest, HitTestPicksTheNewestMarkButNothingUnderAnEraser) {
    std::vector<Mark> marks = {line("old", "pen", 0.001, {{0.1, 0.5}, {0.9, 0.5}}),
                               line("new", "marker", 0.001, {{0.1, 0.5}, {0.9, 0.5}})};
    EXPECT_EQ(HitTest(marks, 800, 600, 0.5, 0.5), &marks[1]);
    marks.push_back(line("erase", "eraser", 0.01, {{0.4, 0.5}, {0.6, 0.5}}));
    EXPECT_EQ(HitTest(marks, 800, 600, 0.5, 0.5), nullptr);
    // Beside the eraser stroke the marks are found again.
    EXPECT_EQ(HitTest(marks, 800, 600, 0.8, 0.5), &marks[1]);
    // A mark without points is skipped.
    marks.push_back(line("empty", "pen", 0.01, {}));
    // The empty mark is now the newest, yet the result is still the marker, so marks without
    // points are passed over, not matched.
    EXPECT_EQ(HitTest(marks, 800, 600, 0.8, 0.5), &marks[1]);
}

TEST(ValidationTest, HitTestOnANoteUsesItsTextBox) {
    Mark note = line("note", "text", 0.001, {{0.2, 0.2}});
    note.Text = "abc\nè\n";  // 3 lines (the empty last one counts), widest 3 characters
    note.FontSize = 0.05;
    std::vector<Mark> marks = {note};
    // Box: width (3 + 1) × 0.05 × 0.7 = 0.14; height 0.05 × 1000/500 × 1.3 × 3 = 0.39.
    EXPECT_EQ(HitTest(marks, 1000, 500, 0.2, 0.2), &marks[0]);
    // The box starts at the note's point and extends right and down: 0.2 + 0.14 = 0.34 and 0.2 +
    // 0.39 = 0.59. So 0.339 and 0.589 are inside, 0.341 and 0.591 are just outside, and 0.199 lies
    // left of the start.
    EXPECT_EQ(HitTest(marks, 1000, 500, 0.339, 0.589), &marks[0]);
    EXPECT_EQ(HitTest(marks, 1000, 500, 0.341, 0.3), nullptr);
    EXPECT_EQ(HitTest(marks, 1000, 500, 0.3, 0.591), nullptr);
    EXPECT_EQ(HitTest(marks, 1000, 500, 0.199, 0.3), nullptr);
}

// Exact strings pin the output, so any change to the palette or to the hue formula fails here.
TEST(ValidationTest, ColorForUsesThePaletteThenGoldenAngleHues) {
    EXPECT_EQ(ColorFor(0), "#438fff");
    EXPECT_EQ(ColorFor(7), "#c968c6");
    EXPECT_EQ(ColorFor(15), "#5a9b67");
    EXPECT_EQ(ColorFor(16), "#d8a030");
    EXPECT_EQ(ColorFor(17), "#30d8d2");
    EXPECT_EQ(ColorFor(18), "#d830ae");
}

// Control characters (tab, DEL, 0x01, CR, LF) are removed even in the middle of a name. Unicode
// spaces at the ends are trimmed, and a byte that is not valid UTF-8 becomes the UTF-8 replacement
// character U+FFFD.
TEST(ValidationTest, ValidNameDropsControlCharactersAndTrims) {
    struct Case {
        std::string in, out;
    };
    // "Lu\x01" and "ca" are split into two literals because otherwise \x01ca would be read as one
    // hex escape.
    for (const auto& c : {Case{"\tMario Rossi\x7f", "Mario Rossi"}, Case{"  Anna  ", "Anna"},
                          Case{"Lu\x01"
                               "ca",
                               "Luca"},
                          Case{"\xc2\xa0Zoë\xe3\x80\x80", "Zoë"}, Case{"\n\r", ""},
                          Case{"a\xff", "a\xef\xbf\xbd"}}) {
        EXPECT_EQ(ValidName(c.in), c.out) << c.in;
    }
}

}  // namespace
}  // namespace scribolta::collab
