/*
 * Paints the pencil-case look of the toolbar: the keyed case raster as the whole background, then
 * each control over its own cropped piece of that raster so that it blends in. paintCaseBrand lays
 * down the full art and, unless compact, the labels on a dark strip. drawCaseControl then paints
 * one button as a classic flat control, an outline only, or a face carrying a swatch, a question
 * mark, squared paper or an icon. Positions come in case units and are scaled by the state's
 * uiScale.
 */
#include "toolbar/CaseLook.h"

#include <algorithm>

#include "toolbar/CaseArt.h"
#include "toolbar/CaseLayout.h"
#include "toolbar/ClassicLook.h"
#include "toolbar/Icons.h"
#include "toolbar/Scale.h"

namespace scribolta::toolbar {

namespace {

using platform::Rect;
using platform::Rgb;

constexpr Rgb kFace{8, 31, 55};
constexpr Rgb kPressedFace{64, 76, 98};
constexpr Rgb kPrivateFace{12, 156, 69};
constexpr Rgb kLines{235, 241, 251};
constexpr Rgb kActiveLines{255, 231, 80};
constexpr Rgb kPrivateLines{255, 255, 255};
constexpr Rgb kToolOutline{255, 223, 36};
constexpr Rgb kPaper{250, 250, 250};
constexpr Rgb kSquares{165, 187, 232};
constexpr Rgb kDisplayStrip{6, 28, 54};
constexpr Rgb kLabel{245, 247, 253};
constexpr Rgb kPlaceLabel{170, 210, 245};

// The tools that the art shows standing in the case: no face of their own.
bool standsInTheCase(int id) {
    switch (static_cast<CommandId>(id)) {
        case CommandId::Chalk:
        case CommandId::Highlighter:
        case CommandId::Pencil:
        case CommandId::Marker:
        case CommandId::Pen:
        case CommandId::Brush:
        case CommandId::Eraser:
            return true;
        default:
            return false;
    }
}

// The tool buttons with a face, whose lines turn yellow while their tool is
// current.
bool isFacedTool(int id) {
    return id == idOf(CommandId::Mouse) || id == idOf(CommandId::Arrow) ||
           id == idOf(CommandId::Text);
}

// Insets the paper 6 units at the sides and 10 at the top and bottom, then draws grid lines
// starting 5 units in and every 6 units after that. The step is kept at no less than one pixel so
// that both loops always advance.
void squaredPaper(platform::Painter& p, const Rect& item, double s) {
    Rect paper{item.left + truncate(6 * s), item.top + truncate(10 * s),
               item.right - truncate(6 * s), item.bottom - truncate(10 * s)};
    p.fillRect(paper, kPaper);
    int step = std::max(1, truncate(6 * s));
    for (int x = paper.left + truncate(5 * s); x < paper.right; x += step) {
        platform::Point line[] = {{x, paper.top}, {x, paper.bottom}};
        p.polyline(line, kSquares, 1);
    }
    for (int y = paper.top + truncate(5 * s); y < paper.bottom; y += step) {
        platform::Point line[] = {{paper.left, y}, {paper.right, y}};
        p.polyline(line, kSquares, 1);
    }
}

}  // namespace

// Indexes by the tool's underlying value, so the names must stay in ink::Tool's order. A value
// past the ten names gives an empty view.
std::string_view toolName(ink::Tool tool) {
    static constexpr std::string_view kNames[] = {"Mouse",  "Chalk",  "Highlighter", "Arrow",
                                                  "Pencil", "Marker", "Pen",         "Brush",
                                                  "Eraser", "Text"};
    auto i = static_cast<std::size_t>(tool);
    return i < std::size(kNames) ? kNames[i] : std::string_view();
}

// With x and y both zero, the whole raster is drawn at the origin and w and h are ignored.
// Otherwise the piece is cut in pixels: for example, the Text box (700, 82, 45, 61) at s = 2
// becomes the 90 x 122 crop at (1400, 164).
void paintCase(platform::Painter& p, const rasterArt& art, double s, int x, int y, int w, int h) {
    if (art.empty()) return;
    if (x == 0 && y == 0) {
        p.image({0, 0, art.Width, art.Height}, art.Pixels, art.Width, art.Height);
        return;
    }
    rasterArt piece =
        cropCaseRaster(art, roundAway(x * s), roundAway(y * s), roundAway(w * s), roundAway(h * s));
    if (!piece.empty())
        p.image({0, 0, piece.Width, piece.Height}, piece.Pixels, piece.Width, piece.Height);
}

void caseLabel(platform::Painter& p, std::string_view text, int x, int y, int w, int h, Rgb color,
               double s) {
    Rect r{truncate(x * s), truncate(y * s), truncate((x + w) * s), truncate((y + h) * s)};
    p.text(r, text, color, fontPixelHeight(s), platform::Painter::Align::Center);
}

void outlineControl(platform::Painter& p, int left, int top, int right, int bottom, Rgb color,
                    double scale) {
    p.roundRectOutline({left + 1, top + 1, right - 1, bottom - 1}, truncate(12 * scale), color,
                       std::max(1, truncate(2 * scale)));
}

void drawSwatch(platform::Painter& p, int id, const Rect& item, Rgb ring,
                const ToolbarState& state) {
    // An id without a colour index falls back to colour 0. The swatch has a radius of 6 units, and
    // a ring of radius 10 marks the current colour.
    int index = colorIndexOf(id).value_or(0);
    double s = state.uiScale;
    platform::Point center{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    const auto& c = state.colors[static_cast<std::size_t>(index)];
    Rgb swatch{c.R, c.G, c.B};
    p.circle(center, truncate(6 * s), &swatch, swatch);
    if (index == state.color) p.circle(center, truncate(10 * s), nullptr, ring);
}

void paintCaseBrand(platform::Painter& p, const ToolbarState& state) {
    if (!state.caseArt) return;
    double s = state.uiScale;
    paintCase(p, *state.caseArt, s, 0, 0, state.caseArt->Width, state.caseArt->Height);
    // The compact case shows the art alone. The strip is filled before the tool and ink-size
    // labels so that they sit on top of it.
    if (state.compact) return;
    caseLabel(p, kCaseAddress, 795, 173, 214, 22, kLabel, s);
    p.fillRect({truncate(346 * s), truncate(160 * s), truncate(655 * s), truncate(196 * s)},
               kDisplayStrip);
    caseLabel(p, toolName(state.mode), 352, 168, 100, 22, kLabel, s);
    caseLabel(p, inkSizeLabel(state.inkSize), 489, 168, 50, 22, kLabel, s);
    caseLabel(p, state.notebookShown ? "Notebook" : "Screen", 600, 46, 130, 22, kPlaceLabel, s);
}

void drawCaseControl(platform::Painter& p, int id, const Rect& item, bool pressed, bool focus,
                     const ToolbarState& state) {
    // The workspace buttons keep the classic style in both looks.
    if (id == idOf(CommandId::Invite) || id == idOf(CommandId::Studio) ||
        id == idOf(CommandId::StudioAI)) {
        drawFlatControl(p, id, item, pressed, focus, state);
        return;
    }
    double s = state.uiScale;
    // The art under the button, so that the button blends into the case.
    if (auto box = caseBox(id); box && state.caseArt)
        paintCase(p, *state.caseArt, s, box->x, box->y, box->w, box->h);

    auto tool = toolOfButton(id);
    bool current = tool && *tool == state.mode;
    // The seven standing tools are drawn by the art alone. When current, they get a yellow outline
    // whose top sits no higher than 32 units from the top of the case.
    if (standsInTheCase(id)) {
        if (current)
            outlineControl(p, item.left, std::max(item.top, truncate(32 * s)), item.right,
                           item.bottom, kToolOutline, s);
        return;
    }

    bool privateOn = id == idOf(CommandId::Private) && state.isPrivate;
    // Pressed wins over the private face, while the private lines win over the active-tool lines.
    Rgb face = privateOn ? kPrivateFace : kFace;
    if (pressed) face = kPressedFace;
    Rgb lines = kLines;
    if (isFacedTool(id) && current) lines = kActiveLines;
    if (privateOn) lines = kPrivateLines;
    p.fillRoundRect({item.left + 1, item.top + 1, item.right - 1, item.bottom - 1},
                    truncate(10 * s), face, face);

    // Colour buttons return after the swatch, before the focus rectangle is drawn.
    if (colorIndexOf(id)) {
        drawSwatch(p, id, item, lines, state);
        return;
    }
    if (id == idOf(CommandId::Help))
        p.text(item, "?", lines, fontPixelHeight(s), platform::Painter::Align::Center);
    else if (id == idOf(CommandId::Notebook))
        squaredPaper(p, item, s);
    else
        drawIcon(p, caseIcon(id, state.compact), item, lines, s);
    if (focus) p.focusRect(item);
}

}  // namespace scribolta::toolbar
