/*
 * Paints the pencil-case sheet on light paper: the closed case in the upper band and the open case
 * in the lower band, both built from vector shapes. Each state first sets its own view through
 * regionView, so it can draw in its own toolbar units, which are mapped onto a rectangle of the
 * 2048 x 713 design space and then onto sheet pixels. Shared helpers draw the fabric, piping,
 * zips, stitches and ink outlines. The tool functions draw each tool standing at a given centre x,
 * at fixed heights in the open state's units. Within a state, later fills cover earlier ones, so
 * the order of calls sets what shows in front.
 */
#include "CaseSheet.h"

#include <array>

namespace scribolta::casesheet {

namespace {

constexpr Color kPaper{247, 246, 242};
constexpr Color kInk{13, 22, 44};
constexpr Color kFabricTop{46, 96, 184};
constexpr Color kFabricBottom{25, 58, 132};
constexpr Color kLining{14, 30, 66};
constexpr Color kPiping{228, 74, 38};
constexpr Color kPipingDark{168, 42, 22};
constexpr Color kStitch{238, 232, 214};
constexpr Color kTape{28, 34, 50};
constexpr Color kSilver{206, 211, 222};
constexpr Color kSilverDark{118, 124, 140};
constexpr Color kTrayTop{86, 136, 208};
constexpr Color kTrayBottom{60, 108, 182};
constexpr Color kSlot{22, 48, 100};
constexpr Color kPlate{10, 27, 54};

// The sheet is 2125 x 740 pixels and a design space of 2048 x 713 units;
// each state is drawn in its own toolbar units, mapped onto its region.
Canvas::View regionView(double x, double y, double w, double h, double unitsW, double unitsH) {
    // kx and ky turn design units into sheet pixels, about 1.0376 and 1.0379. For drawOpen, x 260
    // lands at about 269.8 px, and w/unitsW = 1518/1040 gives about 1.4596 design units, or 1.5145
    // px, per toolbar unit. The first two values are the region's corner in pixels and the last
    // two are pixels per toolbar unit.
    const double kx = kSheetWidth / 2048.0, ky = kSheetHeight / 713.0;
    return {x * kx, y * ky, w / unitsW * kx, h / unitsH * ky};
}

// The outline is filled after the shape so that the ink line stays on top of the fill's edge; ink
// is its width in the current view's units.
void outlined(Canvas& c, const Shape& s, const Paint& p, double ink = 2.6) {
    c.fill(s, p);
    c.fill(outline(s, ink), solid(kInk));
}

// A soft grey shadow under a case; the art keeps it only below the case's
// coloured bottom edge, where the toolbar cuts it away again.
void shadowUnder(Canvas& c, double cx, double y, double rx) {
    // The ellipse is centred on y, 7 units tall, with half-width rx; callers pass the case body's
    // bottom edge and half its width.
    c.fill(ellipse({cx, y}, rx, 7), solid({120, 122, 130}), 0.55, 6);
}

// Stitches: short dashes along a line.
void stitches(Canvas& c, Vec a, Vec b, double dash = 5, double gap = 4) {
    // A zero-length line never enters the loop, since 0 + dash <= 0 fails, so the undefined
    // direction is never used.
    double len = std::hypot(b.x - a.x, b.y - a.y);
    Vec dir{(b.x - a.x) / len, (b.y - a.y) / len};
    // Dashes step by dash + gap and stop before running past b. From x 34 to 1006 (len 972, step
    // 9), the last dash starts at 963 and ends at 968, giving 108 dashes.
    for (double t = 0; t + dash <= len; t += dash + gap) {
        Vec p{a.x + dir.x * t, a.y + dir.y * t},
            q{a.x + dir.x * (t + dash), a.y + dir.y * (t + dash)};
        c.fill(capsule(p, q, 0.75), solid(kStitch), 0.9);
    }
}

// A zip along y from x0 to x1: the tape and the interlocking teeth.
void zipper(Canvas& c, double x0, double x1, double y, double height) {
    c.fill(roundRect(x0, y - height / 2, x1, y + height / 2, height / 2), solid(kTape));
    // Teeth start 4 units in and step 6 while x + 5 < x1. For zipper(40, 1000, ...) that is x = 44
    // to 992, which gives 159 teeth.
    for (double x = x0 + 4; x + 3 < x1 - 2; x += 6) {
        // The tooth index (x - x0) / 6 alternates parity, so teeth go high, low, high. High teeth
        // span y - 0.38h to y + 0.05h and low teeth span y - 0.05h to y + 0.38h, so they overlap
        // in a band of 0.1h around y and look interlocked.
        bool upper = static_cast<int>((x - x0) / 6) % 2 == 0;
        double top = upper ? y - height * 0.38 : y - height * 0.05;
        c.fill(roundRect(x, top, x + 3.6, top + height * 0.43, 0.8),
               vertical(top, kSilver, top + height * 0.43, kSilverDark));
    }
}

// body must be the rounded rectangle whose top is y0 and whose bottom is y1. Both the sheen and
// the piping are intersected with it, so they keep its rounded corners. The piping rectangle
// reaches 10 units past the sides and bottom so that only the body clips it.
void fabricBody(Canvas& c, const Shape& body, double y0, double y1, double pipingFrom) {
    c.fill(body, woven(vertical(y0, kFabricTop, y1, kFabricBottom), 0.10));
    // A gentle sheen along the top, as on padded cloth.
    c.fill(intersect(body, roundRect(body.x0 + 14, y0 + 4, body.x1 - 14, y0 + 26, 10)),
           solid({255, 255, 255}), 0.08, 8);
    // The piping at the bottom edge, strongly coloured.
    c.fill(intersect(body, roundRect(body.x0 - 10, pipingFrom, body.x1 + 10, y1 + 10, 0)),
           vertical(pipingFrom, kPiping, y1, kPipingDark));
    // The outline goes last so that it sits over the piping and sheen edges.
    c.fill(outline(body, 2.8), solid(kInk));
}

// ---- the tools standing in the open case ----

void pencil(Canvas& c, double cx) {
    // All tools end at y 158, inside the pocket, where the lip drawn later (150 to 162) covers
    // their feet.
    const double hw = 12;
    // The pencil's hexagon-free barrel runs from y 40 to 158. The wood cone narrows from
    // half-width 12 to 3.2 at y 13, and the lead point ends at y 4.
    auto body = polygon({{cx - hw, 40}, {cx + hw, 40}, {cx + hw, 158}, {cx - hw, 158}});
    c.fill(body, horizontal(cx - hw, {255, 214, 70}, cx + hw, {214, 150, 18}));
    // A narrow lighter stripe down the centre of the barrel gives it a rounded look.
    c.fill(roundRect(cx - 3, 40, cx + 3, 160, 0), solid({255, 236, 128}), 0.55);
    c.fill(outline(body, 2.4), solid(kInk));
    auto wood = polygon({{cx - hw, 40}, {cx + hw, 40}, {cx + 3.2, 13}, {cx - 3.2, 13}});
    outlined(c, wood, horizontal(cx - hw, {240, 208, 160}, cx + hw, {204, 160, 108}), 2.2);
    outlined(c, polygon({{cx - 3.2, 13}, {cx + 3.2, 13}, {cx, 4}}), solid({54, 56, 64}), 2.0);
}

void highlighter(Canvas& c, double cx) {
    // The cap (26 to 62) is 1 unit wider than the barrel on each side and overlaps its top (44),
    // so it is drawn after the barrel to sit in front.
    const double hw = 17;
    outlined(c, roundRect(cx - hw, 44, cx + hw, 158, 8),
             horizontal(cx - hw, {214, 246, 92}, cx + hw, {152, 196, 36}));
    c.fill(roundRect(cx - hw + 5, 50, cx - hw + 10, 150, 2.5), solid({255, 255, 255}), 0.35);
    auto cap = roundRect(cx - hw - 1, 26, cx + hw + 1, 62, 6);
    outlined(c, cap, horizontal(cx - hw, {250, 230, 40}, cx + hw, {214, 178, 10}));
    outlined(c, polygon({{cx - 10, 26}, {cx + 10, 26}, {cx + 10, 16}, {cx - 6, 8}, {cx - 10, 12}}),
             solid({236, 214, 50}), 2.2);
}

void marker(Canvas& c, double cx) {
    const double hw = 15;
    outlined(c, roundRect(cx - hw, 48, cx + hw, 158, 6),
             horizontal(cx - hw, {74, 80, 96}, cx + hw, {30, 34, 46}));
    outlined(c, roundRect(cx - hw + 5, 92, cx + hw - 5, 122, 3), solid({226, 58, 64}), 1.6);
    // The red cap runs from 8 to 60, over the barrel's top at 48. The silver clip at 109 is drawn
    // after the cap and sticks out 3 units beyond its right side.
    auto cap = roundRect(cx - hw - 1, 8, cx + hw + 1, 60, 9);
    outlined(c, cap, horizontal(cx - hw, {238, 72, 70}, cx + hw, {176, 30, 40}));
    c.fill(roundRect(cx - hw + 4, 14, cx - hw + 9, 54, 2.5), solid({255, 255, 255}), 0.35);
    outlined(c, roundRect(cx + hw - 4, 16, cx + hw + 3, 58, 3), solid({206, 211, 222}), 1.8);
}

void chalk(Canvas& c, double cx) {
    const double hw = 11;
    outlined(c, roundRect(cx - hw, 36, cx + hw, 158, 5),
             horizontal(cx - hw, {252, 251, 246}, cx + hw, {214, 212, 204}), 3.0);
    // The paper wrap with a blue band.
    outlined(c, roundRect(cx - hw, 96, cx + hw, 158, 2), solid({66, 150, 230}), 2.2);
    // The white line across the blue wrap from 112 to 118 is unoutlined, so it reads as a stripe
    // on the band.
    c.fill(roundRect(cx - hw, 112, cx + hw, 118, 0), solid({240, 244, 250}));
}

void pen(Canvas& c, double cx) {
    const double hw = 9.5;
    outlined(c, roundRect(cx - hw, 30, cx + hw, 158, 8),
             horizontal(cx - hw, {176, 44, 62}, cx + hw, {112, 18, 38}));
    c.fill(roundRect(cx - hw + 3, 36, cx - hw + 6.5, 150, 1.7), solid({255, 255, 255}), 0.3);
    // The gold ring crosses the barrel at y 58 to 64, below the nib, which starts at y 30.
    outlined(c, roundRect(cx - hw, 58, cx + hw, 64, 0), solid({236, 190, 70}), 1.6);
    outlined(c, polygon({{cx - 7, 30}, {cx + 7, 30}, {cx + 2, 10}, {cx, 6}, {cx - 2, 10}}),
             vertical(6, {250, 214, 110}, 30, {204, 150, 40}), 2.0);
    c.fill(capsule({cx, 12}, {cx, 24}, 0.6), solid(kInk));
}

void brush(Canvas& c, double cx) {
    outlined(c, roundRect(cx - 7, 50, cx + 7, 158, 6),
             horizontal(cx - 7, {222, 146, 76}, cx + 7, {164, 92, 40}));
    outlined(c, roundRect(cx - 9.5, 34, cx + 9.5, 56, 3),
             horizontal(cx - 9, {224, 228, 236}, cx + 9, {128, 134, 150}));
    auto hair =
        polygon({{cx - 9, 35}, {cx + 9, 35}, {cx + 7, 20}, {cx + 2, 6}, {cx - 3, 8}, {cx - 8, 20}});
    // The gradient runs from blue at the tip (6) to brown at the ferrule (35), so the hair looks
    // dipped in paint.
    outlined(c, hair, vertical(6, {60, 150, 236}, 35, {70, 48, 36}), 2.2);
}

void eraser(Canvas& c, double cx) {
    // Standing a little tilted in its own pocket.
    auto block = polygon({{cx - 30, 64}, {cx + 24, 56}, {cx + 32, 156}, {cx - 26, 160}});
    // The block's corners differ in height (64 and 56 on top, 160 and 156 below), which tilts it.
    // The blue sleeve shares the two bottom corners and covers the lower part.
    outlined(c, block, horizontal(cx - 30, {252, 176, 184}, cx + 32, {222, 120, 138}), 2.8);
    auto sleeve = polygon({{cx - 27.5, 96}, {cx + 26.6, 90}, {cx + 32, 156}, {cx - 26, 160}});
    outlined(c, sleeve, horizontal(cx - 30, {80, 138, 232}, cx + 32, {44, 92, 186}), 2.4);
    stitches(c, {cx - 22, 104}, {cx + 24, 99}, 4, 3);
}

// ---- the two states ----

void drawOpen(Canvas& c) {
    // The open case fills design rows 367 to 680 of the 713. Its 1040 x 214 units scale by about
    // 1.4596 across and 1.4626 down, so shapes keep nearly their proportions.
    c.setView(regionView(260, 367, 1518, 313, 1040, 214));
    // The shadow is centred on the body's middle (8 to 1032 gives 520) at its bottom edge, 208.
    shadowUnder(c, 520, 208, 470);

    auto body = roundRect(8, 30, 1032, 208, 30);
    // The piping takes the last 14 units of the body, from 194 to 208.
    fabricBody(c, body, 30, 208, 194);
    stitches(c, {34, 188}, {1006, 188});

    // The open pocket, the zip running round its mouth.
    outlined(c, roundRect(104, 40, 578, 160, 14), vertical(40, {26, 52, 104}, 160, kLining));
    // The zip runs along the top edge of the body, at y 36, over the pocket's upper rim.
    zipper(c, 40, 1000, 36, 9);

    // Tool centres lie within the pocket's 104 to 578. The widest tool, the eraser at 528.5 (plus
    // up to 32), still ends inside it at 560.5.
    pencil(c, 158.5);
    highlighter(c, 217.5);
    marker(c, 277);
    chalk(c, 336);
    pen(c, 395);
    brush(c, 455.5);
    eraser(c, 528.5);

    // The pocket's front lip and the elastic loop that holds the tools.
    outlined(c, roundRect(104, 150, 578, 162, 5), woven(solid({34, 74, 156}), 0.1), 2.2);
    // The elastic spans 116 to 486, across the pencil through the brush. The eraser, from 498.5
    // onwards, stands clear of it.
    auto elastic = roundRect(116, 116, 486, 132, 4);
    c.fill(elastic, woven(vertical(116, {70, 116, 200}, 132, {40, 80, 160}), 0.15));
    // The ribs sit every 7 units from 120 while x < 484, which gives 52 ribs at x = 120 to 477.
    for (double x = 120; x < 484; x += 7)
        c.fill(capsule({x, 118}, {x, 130}, 0.7), solid(kInk), 0.35);
    c.fill(outline(elastic, 2.2), solid(kInk));

    // The moulded tray for the buttons.
    outlined(c, roundRect(582, 40, 1022, 160, 16), vertical(40, kTrayTop, 160, kTrayBottom), 2.6);
    // A thin light strip just inside the tray's top edge gives the moulding a highlight.
    c.fill(roundRect(590, 44, 1014, 50, 3), solid({255, 255, 255}), 0.18, 2);
    struct Slot {
        double x, y, w, h;
    };
    // There are eight tall slots in a row at y 82 to 143 and four short ones at y 43 to 72, to the
    // right of the plate at 596 to 726.
    constexpr std::array<Slot, 12> kSlots{{{588, 82, 54, 61},
                                           {648, 82, 45, 61},
                                           {700, 82, 45, 61},
                                           {751, 82, 45, 61},
                                           {803, 82, 45, 61},
                                           {854, 82, 45, 61},
                                           {906, 82, 50, 61},
                                           {965, 82, 45, 61},
                                           {731, 43, 37, 29},
                                           {776, 43, 37, 29},
                                           {821, 43, 37, 29},
                                           {977, 43, 32, 29}}};
    for (const Slot& s : kSlots) {
        // Each slot is drawn 2 units larger on every side, with a gradient from a shaded kSlot at
        // its top to kSlot at its bottom, so it reads as a recess.
        c.fill(roundRect(s.x - 2, s.y - 2, s.x + s.w + 2, s.y + s.h + 2, 9),
               vertical(s.y, shade(kSlot, 0.7), s.y + s.h, kSlot));
        // A faint light strip 3 units tall sits just below each slot's lower edge, like a lit lip.
        c.fill(roundRect(s.x - 2, s.y + s.h, s.x + s.w + 2, s.y + s.h + 3, 2),
               solid({255, 255, 255}), 0.25, 1.5);
    }
    outlined(c, roundRect(596, 44, 726, 70, 6), solid(kPlate), 1.8);

    // The front flap: sockets for the colours, the workspace buttons and
    // the woven label with the address.
    for (double x : {151.0, 200.0, 248.0, 295.0})
        c.fill(circle({x + 18.5, 179}, 15), vertical(164, shade(kSlot, 0.6), 194, kSlot));
    // Each of the two buttons spans x - 2 to x + 39 and y 163 to 196, within the flap below the
    // piping line at 194.
    for (double x : {53.0, 97.0})
        c.fill(roundRect(x - 2, 163, x + 39, 196, 8), vertical(163, shade(kSlot, 0.6), 196, kSlot));
    outlined(c, roundRect(790, 158, 1012, 196, 5), woven(solid({12, 30, 62}), 0.12), 2.0);
    // Two stitch lines, at y 170 and 192, edge the label's top and bottom between its ends at 796
    // and 1006.
    stitches(c, {796, 170}, {1006, 170}, 3, 3);
    stitches(c, {796, 192}, {1006, 192}, 3, 3);

    // A round badge at the left end: a white pencil on the brand's colour.
    outlined(c, circle({56, 100}, 32), vertical(68, {252, 250, 244}, 132, {226, 224, 214}), 2.6);
    // The inner blue disc (radius 23) sits on the white ring (radius 32), leaving a 9-unit white
    // border.
    outlined(c, circle({56, 100}, 23), solid({40, 86, 170}), 1.6);
    auto emblem = polygon({{41, 119}, {45, 106}, {66, 85}, {73, 92}, {52, 113}});
    outlined(c, emblem, solid({255, 214, 70}), 1.8);
    // The triangle shares three vertices with the emblem's lower-left end and uses the pencil's
    // wood colour, so the emblem gets a point.
    c.fill(polygon({{41, 119}, {45, 106}, {52, 113}}), solid({240, 208, 160}));
    stitches(c, {28, 60}, {84, 60}, 3, 3);
}

void drawClosed(Canvas& c) {
    // The closed case takes design rows 35 to 360, above the open case's region, which starts at
    // 367. Its 620 x 139 units scale by about 2.338 both ways.
    c.setView(regionView(282, 35, 1450, 325, 620, 139));
    shadowUnder(c, 310, 130, 270);

    // Its corner radius of 44 is far larger than the open body's 30, which rounds the closed
    // case's ends.
    auto body = roundRect(6, 8, 614, 128, 44);
    // The piping here is the last 12 units, from 116 to 128.
    fabricBody(c, body, 8, 128, 116);
    // The gathered ends of the case.
    for (double x : {44.0, 576.0}) c.fill(capsule({x, 26}, {x, 112}, 1.2), solid(kInk), 0.55);
    stitches(c, {50, 108}, {570, 108});

    // The zip over the top, its slider and pull tab near the right end.
    zipper(c, 40, 580, 15, 10);
    // The slider straddles the zip, which has centre 15 and height 10 (10 to 20), and reaches 6 to
    // 24. The tab hangs from its bottom to y 58.
    outlined(c, roundRect(452, 6, 484, 24, 5), vertical(6, kSilver, 24, kSilverDark), 2.2);
    auto tab = polygon({{462, 22}, {476, 22}, {486, 52}, {470, 58}});
    outlined(c, tab, vertical(22, kPiping, 58, kPipingDark), 2.2);
    // The small ring sits inside the tab near its lower end.
    outlined(c, circle({476, 48}, 3.2), solid(kSilver), 1.4);

    // The brand badge in the middle.
    outlined(c, roundRect(236, 38, 384, 102, 14), woven(solid({12, 30, 62}), 0.12), 2.4);
    stitches(c, {246, 44}, {374, 44}, 3, 3);
    stitches(c, {246, 96}, {374, 96}, 3, 3);
    // This is a smaller copy of the open case's badge: the white disc and the emblem polygon
    // scaled down around (280, 70).
    outlined(c, circle({280, 70}, 20), vertical(50, {252, 250, 244}, 90, {226, 224, 214}), 2.2);
    auto emblem = polygon({{268, 83}, {271, 74}, {286, 59}, {291, 64}, {276, 79}});
    outlined(c, emblem, solid({255, 214, 70}), 1.6);
    // There are three bars to the right of the disc; the middle one, at y 70, is 62 long and the
    // others are 48.
    for (double y : {60.0, 70.0, 80.0}) {
        // Comparing y with 70.0 is exact here, because y only takes the listed literals.
        double len = y == 70.0 ? 62 : 48;
        c.fill(capsule({312, y}, {312 + len, y}, 2.2), solid(kStitch), 0.85);
    }
}

}  // namespace

// The canvas starts filled with kPaper; each state then sets its own view before drawing into its
// band.
Canvas drawCaseSheet() {
    Canvas c(kSheetWidth, kSheetHeight, kPaper);
    drawClosed(c);
    drawOpen(c);
    return c;
}

}  // namespace scribolta::casesheet
