/*
 * Paints the classic bar in flat colours. paintFlatBrand fills the whole client area and adds the
 * logo and, on the open bar, two labels; drawFlatControl then paints each owner-drawn button over
 * it. A button's face and line colour follow from the state's current tool, its pressed state and
 * the privacy flag.
 */
#include "toolbar/ClassicLook.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "toolbar/CaseLook.h"
#include "toolbar/Icons.h"
#include "toolbar/Scale.h"

namespace scribolta::toolbar {
namespace {

using platform::Rect;
using platform::Rgb;

constexpr Rgb kBackground{23, 28, 37};
constexpr Rgb kCurrentFace{235, 241, 251};
constexpr Rgb kPressedFace{64, 76, 98};
constexpr Rgb kLines{235, 241, 251};
constexpr Rgb kCurrentLines{23, 32, 48};
constexpr Rgb kPrivateLines{117, 216, 160};
constexpr Rgb kInkSizeLabel{225, 232, 244};
constexpr Rgb kStatusLabel{155, 170, 192};

}  // namespace

int fontPixelHeight(double s) {
    // 13 units, rounded: at s = 1.5 this is 19.5 → 20 pixels.
    return roundAway(13 * s);
}

std::string inkSizeLabel(double inkSize) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2g×", inkSize);
    return buf;
}

std::string flatStatusLabel(const ToolbarState& state) {
    // A session role takes precedence over the tool; with no session, the label only tells whether
    // a drawing tool is chosen.
    switch (state.role) {
        case SessionRole::Hosting:
            return "Presentatore · " + std::to_string(state.memberCount) + " partecipanti";
        case SessionRole::Participant:
            return "Collega · scrivi nella vista condivisa";
        case SessionRole::None:
            break;
    }
    return state.mode != ink::Tool::Mouse ? "Trascina col tasto sinistro" : "Scegli uno strumento";
}

void paintFlatBrand(platform::Painter& p, const Rect& client, const ToolbarState& state) {
    double s = state.uiScale;
    p.fillRect(client, kBackground);
    // The logo is drawn only when there are pixels and both sizes are positive; it is stretched
    // into 147 x 40 units, 8 units in from the corner.
    if (!state.logoPixels.empty() && state.logoWidth > 0 && state.logoHeight > 0) {
        int x = truncate(8 * s), y = truncate(8 * s);
        p.image({x, y, x + truncate(147 * s), y + truncate(40 * s)}, state.logoPixels,
                state.logoWidth, state.logoHeight);
    }
    if (state.compact) return;
    // The size label fills the gap between Thinner (ending at 395) and Thicker (437), and the
    // status label the gap between StudioAI (ending at 563) and Help (778).
    caseLabel(p, inkSizeLabel(state.inkSize), 397, 57, 38, 20, kInkSizeLabel, s);
    caseLabel(p, flatStatusLabel(state), 575, 57, 193, 20, kStatusLabel, s);
}

void drawFlatControl(platform::Painter& p, int id, const Rect& item, bool pressed, bool focus,
                     const ToolbarState& state) {
    double s = state.uiScale;
    auto tool = toolOfButton(id);
    bool current = tool && *tool == state.mode;
    Rgb face = current ? kCurrentFace : kBackground;
    // A pressed face overrides the current-tool face. Only tool buttons can be current, and the
    // privacy colour overrides the lines.
    if (pressed) face = kPressedFace;
    Rgb lines = current ? kCurrentLines : kLines;
    if (id == idOf(CommandId::Private) && state.isPrivate) lines = kPrivateLines;
    p.fillRect(item, face);

    if (id == idOf(CommandId::Invite)) {
        // A square of 24 units, at least 1 pixel, centred; this branch and the swatch return
        // before any focus rectangle is drawn.
        int n = std::max(1, roundAway(24 * s));
        int x = item.left + (item.width() - n) / 2, y = item.top + (item.height() - n) / 2;
        p.programIcon({x, y, x + n, y + n});
        return;
    }
    if (colorIndexOf(id)) {
        drawSwatch(p, id, item, lines, state);
        return;
    }
    if (id == idOf(CommandId::Help))
        p.text(item, "?", lines, fontPixelHeight(s), platform::Painter::Align::Center);
    else
        drawIcon(p, flatIcon(id, state.compact), item, lines, s);
    if (focus) p.focusRect(item);
}

}  // namespace scribolta::toolbar
