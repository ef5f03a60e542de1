/*
 * Checks how the toolbar case and its controls are painted by drawing into a recording painter and
 * inspecting its recorded outlines, faces, line colours, circles, fills, images and texts. It also
 * pins the scale chosen from dpi and screen width and the window sizes derived from it. Each test
 * uses its own CaseState so the painter sees a known art and palette.
 */
#include <gtest/gtest.h>

#include "support/RecordingPainter.h"
#include "toolbar/CaseLayout.h"
#include "toolbar/CaseLook.h"
#include "toolbar/Scale.h"

namespace scribolta::toolbar {
namespace {

using platform::Rect;
using platform::Rgb;
using scribolta::testing::RecordingPainter;

constexpr Rgb kFace{8, 31, 55}, kPressed{64, 76, 98}, kGreen{12, 156, 69};
constexpr Rgb kLines{235, 241, 251}, kYellow{255, 231, 80}, kWhite{255, 255, 255};
constexpr Rgb kGold{255, 223, 36};

// A state with a small art of a known colour, so that the cut-outs show.
struct CaseState {
    // The open window size at scale 1, in one colour so image calls can be traced to it.
    rasterArt art{std::vector<std::uint32_t>(1040 * 214, 0xFF123456), 1040, 214};
    ToolbarState st;
    // st.caseArt points at this object's own art, so a copy would still point at the original's;
    // tests use each instance in place.
    CaseState() {
        st.caseArt = &art;
        // Indexed by st.color; the ring test pairs index 2 with id 122.
        st.colors = {{{255, 65, 85}, {255, 225, 35}, {255, 55, 200}, {70, 190, 255}}};
    }
};

TEST(CaseLayout, ScaleFromDpiAndThePrimaryScreen) {
    struct Case {
        int dpi, screenWidth;
        double scale;
    };
    // The values read as dpi / 96, capped so 1040 × scale fits the screen width less 24, and never
    // below 0.45: width 1024 gives 1000/1040, width 400 and 40 dpi both 0.45.
    const Case cases[] = {{96, 1920, 1},    {96, 1064, 1},   {96, 1024, 1000.0 / 1040},
                          {144, 3840, 1.5}, {96, 400, 0.45}, {48, 3840, 0.5},
                          {40, 3840, 0.45}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(caseScale(c.dpi, c.screenWidth), c.scale) << c.dpi << " " << c.screenWidth;
    EXPECT_EQ(caseWindowSize(1, false), (platform::Point{1040, 214}));
    EXPECT_EQ(caseWindowSize(1, true), (platform::Point{620, 139}));
    EXPECT_EQ(caseWindowSize(1.5, false), (platform::Point{1560, 321}));
    // 620 × 0.45 = 279, and 139 × 0.45 = 62.55 rounds to 63.
    EXPECT_EQ(caseWindowSize(0.45, true), (platform::Point{279, 63}));
    EXPECT_EQ(caseBoxes().size(), 30u);
}

// At scale 1.5 the outline's top is 32 × 1.5 + 1 = 49, pen 3, corner 18; the control paints no
// face, only the art under it.
TEST(CaseLook, PencilToolsShowOnlyTheGoldenOutlineWhenCurrent) {
    for (double s : {1.0, 1.5}) {
        CaseState cs;
        cs.st.uiScale = s;
        cs.st.mode = ink::Tool::Pencil;
        auto box = *caseBox(140);
        Rect item{0, 0, roundAway(box.w * s), roundAway(box.h * s)};
        RecordingPainter current;
        drawCaseControl(current, 140, item, false, false, cs.st);
        ASSERT_EQ(current.outlines.size(), 1u);
        const auto& o = current.outlines[0];
        EXPECT_EQ(o.c, kGold);
        EXPECT_EQ(o.r, (Rect{1, static_cast<int>(32 * s) + 1, item.right - 1, item.bottom - 1}));
        EXPECT_EQ(o.pen, static_cast<int>(2 * s));
        EXPECT_EQ(o.corner, static_cast<int>(12 * s));
        EXPECT_TRUE(current.roundFills.empty());   // no face of its own
        ASSERT_EQ(current.imageCalls.size(), 1u);  // the art under it
        EXPECT_EQ(current.imageCalls[0].dest, item);

        // Id 141, even pressed and focused, draws no outline, face or focus mark.
        RecordingPainter other;
        drawCaseControl(other, 141, item, true, true, cs.st);
        EXPECT_TRUE(other.outlines.empty());
        EXPECT_TRUE(other.roundFills.empty());
        EXPECT_EQ(other.focus, 0);
    }
}

TEST(CaseLook, FacesAndLineColours) {
    struct Case {
        int id;
        ink::Tool mode;
        bool isPrivate, pressed;
        Rgb face, lines;
    };
    // Pressed wins for the face, then the private state of id 113 gives green; lines are yellow
    // for the current tool's control and white on a private face.
    const Case cases[] = {
        {100, ink::Tool::Mouse, false, false, kFace, kYellow},  // current pointer
        {103, ink::Tool::Arrow, false, false, kFace, kYellow},
        {118, ink::Tool::Text, false, false, kFace, kYellow},
        {118, ink::Tool::Mouse, false, false, kFace, kLines},
        {113, ink::Tool::Mouse, true, false, kGreen, kWhite},  // capture exclusion on
        {113, ink::Tool::Mouse, false, false, kFace, kLines},
        {113, ink::Tool::Mouse, true, true, kPressed, kWhite},  // pressed wins for the face
        {110, ink::Tool::Mouse, false, true, kPressed, kLines},
        {148, ink::Tool::Mouse, false, false, kFace, kLines},
    };
    for (const auto& c : cases) {
        CaseState cs;
        cs.st.mode = c.mode;
        cs.st.isPrivate = c.isPrivate;
        RecordingPainter p;
        Rect item{0, 0, 45, 61};
        drawCaseControl(p, c.id, item, c.pressed, false, cs.st);
        ASSERT_EQ(p.roundFills.size(), 1u) << c.id;
        EXPECT_EQ(p.roundFills[0].fill, c.face) << c.id;
        EXPECT_EQ(p.roundFills[0].r, (Rect{1, 1, 44, 60}));
        EXPECT_EQ(p.roundFills[0].corner, 10);
        ASSERT_FALSE(p.lineColors.empty()) << c.id;
        for (auto lc : p.lineColors) EXPECT_EQ(lc, c.lines) << c.id;
    }
}

// At scale 1.5 each swatch is a radius-9 dot at the item centre (28, 22); only the current
// colour's id 122 adds an unfilled radius-15 ring.
TEST(CaseLook, RingOnlyAroundTheCurrentColour) {
    CaseState cs;
    cs.st.color = 2;
    cs.st.uiScale = 1.5;
    for (int id = 120; id <= 123; ++id) {
        RecordingPainter p;
        drawCaseControl(p, id, {0, 0, 56, 45}, false, false, cs.st);
        ASSERT_FALSE(p.circleDetails.empty());
        EXPECT_EQ(p.circleDetails[0].radius, 9);
        EXPECT_EQ(p.circleDetails[0].center, (platform::Point{28, 22}));
        EXPECT_EQ(p.circleDetails.size(), id == 122 ? 2u : 1u) << id;
        if (id == 122) {
            EXPECT_EQ(p.circleDetails[1].radius, 15);
            EXPECT_FALSE(p.circleDetails[1].filled);
            EXPECT_EQ(p.circleDetails[1].c, kLines);
        }
    }
}

// Ids 149 to 151 get a flat fill instead of a rounded face.
TEST(CaseLook, WorkspaceButtonsKeepTheClassicStyle) {
    CaseState cs;
    for (int id : {149, 150, 151}) {
        RecordingPainter p;
        drawCaseControl(p, id, {0, 0, 40, 29}, false, false, cs.st);
        EXPECT_TRUE(p.roundFills.empty()) << id;
        ASSERT_FALSE(p.fills.empty()) << id;
        EXPECT_EQ(p.fills[0].c, (Rgb{23, 28, 37})) << id;
    }
}

// The art pixel at (box.x + 2, box.y + 3) must reach (2, 3) of the drawn image, whose rows are
// box.w wide, so each button shows the art cut at its own box.
TEST(CaseLook, ButtonsShowTheArtUnderTheirBox) {
    CaseState cs;
    cs.art.Pixels.assign(cs.art.Pixels.size(), 0xFF000000);
    auto box = *caseBox(116);
    cs.art.Pixels[static_cast<std::size_t>(box.y + 3) * 1040 + box.x + 2] = 0xFFABCDEF;
    RecordingPainter p;
    drawCaseControl(p, 116, {0, 0, box.w, box.h}, false, false, cs.st);
    ASSERT_EQ(p.imageCalls.size(), 1u);
    EXPECT_EQ(p.imageCalls[0].pixels[3 * static_cast<std::size_t>(box.w) + 2], 0xFFABCDEF);
}

// Ink size 1.25 is shown as "1.2×"; the last text names the surface, Screen or Notebook.
TEST(CaseLook, BrandArea) {
    CaseState cs;
    cs.st.mode = ink::Tool::Highlighter;
    cs.st.inkSize = 1.25;
    RecordingPainter open;
    paintCaseBrand(open, cs.st);
    EXPECT_EQ(open.images, 1);
    ASSERT_EQ(open.fills.size(), 1u);
    EXPECT_EQ(open.fills[0].r, (Rect{346, 160, 655, 196}));
    EXPECT_EQ(open.fills[0].c, (Rgb{6, 28, 54}));
    using Text = std::pair<std::string, Rgb>;
    EXPECT_EQ(open.texts, (std::vector<Text>{{"scribolta.com", {245, 247, 253}},
                                             {"Highlighter", {245, 247, 253}},
                                             {"1.2×", {245, 247, 253}},
                                             {"Screen", {170, 210, 245}}}));
    cs.st.notebookShown = true;
    RecordingPainter notebook;
    paintCaseBrand(notebook, cs.st);
    EXPECT_EQ(notebook.texts.back().first, "Notebook");

    // The folded case draws only its image.
    cs.st.compact = true;
    RecordingPainter folded;
    paintCaseBrand(folded, cs.st);
    EXPECT_EQ(folded.images, 1);
    EXPECT_TRUE(folded.texts.empty());
    EXPECT_TRUE(folded.fills.empty());
}

}  // namespace
}  // namespace scribolta::toolbar
