/*
 * Defines each button icon as polylines on a 24 x 24 grid and draws them scaled. commonIcon holds
 * the icons both looks use. flatIcon adds the classic look's tool icons and extends two common
 * ones. caseIcon returns the common set unchanged, so tool buttons get an empty icon in the case
 * look. drawIcon maps grid points to pixels and strokes each polyline on its own.
 */
#include "toolbar/Icons.h"

#include <algorithm>

#include "toolbar/CommandId.h"
#include "toolbar/Scale.h"

namespace scribolta::toolbar {
namespace {

// Icons shared by both looks.
std::vector<Polyline> commonIcon(int id, bool compact) {
    // Each inner vector is a separate stroke. Closed outlines repeat their first point, as Mouse
    // ends on (5, 3) again. Ids not listed get an empty list, which draws nothing.
    switch (static_cast<CommandId>(id)) {
        case CommandId::Mouse:
            return {{{5, 3}, {5, 19}, {10, 15}, {14, 22}, {17, 20}, {13, 13}, {21, 13}, {5, 3}}};
        case CommandId::Arrow:
            return {{{4, 20}, {20, 4}}, {{9, 4}, {20, 4}, {20, 15}}};
        case CommandId::Undo:
            return {{{8, 4}, {3, 9}, {8, 14}},
                    {{4, 9}, {15, 9}, {20, 13}, {20, 18}, {16, 21}, {8, 21}}};
        case CommandId::Clear:
            return {{{4, 6}, {20, 6}},
                    {{9, 5}, {9, 2}, {15, 2}, {15, 5}},
                    {{6, 7}, {7, 21}, {17, 21}, {18, 7}},
                    {{10, 10}, {10, 18}},
                    {{14, 10}, {14, 18}}};
        case CommandId::Hide:
            return {{{6, 6}, {18, 18}}, {{18, 6}, {6, 18}}};
        case CommandId::Private:
            return {{{12, 2},
                     {21, 6},
                     {20, 15},
                     {17, 19},
                     {12, 23},
                     {7, 19},
                     {4, 15},
                     {3, 6},
                     {12, 2}}};
        case CommandId::Redo:
            return {{{16, 4}, {21, 9}, {16, 14}},
                    {{20, 9}, {9, 9}, {4, 13}, {4, 18}, {8, 21}, {16, 21}}};
        case CommandId::Compact:
            // The folded bar shows a plus here, and the open bar a minus.
            if (compact) return {{{5, 12}, {19, 12}}, {{12, 5}, {12, 19}}};
            return {{{5, 12}, {19, 12}}};
        case CommandId::SavePNG:
            return {{{4, 3}, {18, 3}, {21, 6}, {21, 21}, {3, 21}, {3, 3}, {4, 3}},
                    {{7, 3}, {7, 10}, {17, 10}, {17, 3}},
                    {{7, 21}, {7, 14}, {17, 14}, {17, 21}}};
        case CommandId::Text:
            return {{{4, 4}, {20, 4}}, {{12, 4}, {12, 21}}, {{7, 21}, {17, 21}}};
        case CommandId::Thinner:
            return {{{6, 12}, {18, 12}}};
        case CommandId::Thicker:
            return {{{6, 12}, {18, 12}}, {{12, 6}, {12, 18}}};
        case CommandId::SessionPanel:
            return {{{3, 21}, {3, 17}, {7, 13}, {12, 13}, {16, 17}, {16, 21}},
                    {{18, 13}, {22, 17}, {22, 21}},
                    {{6, 5}, {7, 2}, {11, 2}, {13, 5}, {11, 9}, {7, 9}, {6, 5}}};
        case CommandId::SwitchLook:
            return {{{3, 5}, {21, 5}, {21, 20}, {3, 20}, {3, 5}}, {{3, 9}, {21, 9}}};
        default:
            return {};
    }
}

}  // namespace

std::vector<Polyline> flatIcon(int id, bool compact) {
    switch (static_cast<CommandId>(id)) {
        case CommandId::Chalk:
            return {{{4, 20}, {7, 13}, {17, 3}, {21, 7}, {11, 17}, {4, 20}},
                    {{7, 13}, {11, 17}},
                    {{15, 5}, {19, 9}}};
        case CommandId::Highlighter:
            return {{{4, 17}, {9, 22}, {21, 10}, {15, 4}, {4, 17}},
                    {{6, 15}, {12, 21}},
                    {{3, 23}, {10, 23}}};
        case CommandId::Notebook:
            return {{{5, 3}, {21, 3}, {21, 22}, {5, 22}, {5, 3}},
                    {{2, 7}, {8, 7}},
                    {{2, 12}, {8, 12}},
                    {{2, 17}, {8, 17}},
                    {{10, 8}, {18, 8}},
                    {{10, 13}, {18, 13}},
                    {{10, 18}, {18, 18}},
                    {{14, 5}, {14, 20}}};
        case CommandId::Pencil:
            return {{{3, 22}, {5, 15}, {17, 3}, {21, 7}, {9, 19}, {3, 22}},
                    {{5, 15}, {9, 19}},
                    {{8, 16}, {19, 5}},
                    {{3, 22}, {5, 20}}};
        case CommandId::Marker:
            return {{{3, 21}, {6, 15}, {5, 12}, {15, 2}, {22, 9}, {12, 19}, {9, 18}, {3, 21}},
                    {{6, 15}, {9, 18}},
                    {{8, 9}, {15, 16}}};
        case CommandId::Pen:
            return {{{4, 21}, {6, 15}, {18, 3}, {21, 6}, {9, 18}, {4, 21}},
                    {{12, 6}, {15, 3}, {18, 3}},
                    {{6, 15}, {9, 18}}};
        case CommandId::Brush:
            return {{{4, 22}, {12, 10}, {15, 13}, {4, 22}},
                    {{12, 10}, {14, 7}, {18, 4}, {22, 2}, {20, 8}, {18, 11}, {15, 13}},
                    {{14, 7}, {18, 11}},
                    {{17, 7}, {20, 4}}};
        case CommandId::Eraser:
            return {{{3, 15}, {13, 3}, {22, 11}, {12, 22}, {9, 22}, {3, 17}, {3, 15}},
                    {{8, 9}, {17, 17}},
                    {{12, 22}, {22, 22}}};
        case CommandId::SessionPanel: {
            // Starts from the common three strokes and adds a fourth, so both looks share the rest
            // of the figure.
            auto icon = commonIcon(idOf(CommandId::SessionPanel), compact);
            icon.push_back({{17, 3}, {20, 3}, {22, 6}, {20, 9}, {17, 9}});
            return icon;
        }
        case CommandId::SwitchLook: {
            // Adds a short vertical stroke between the common figure's top edge (y 5) and its
            // inner line (y 9).
            auto icon = commonIcon(idOf(CommandId::SwitchLook), compact);
            icon.push_back({{7, 5}, {7, 9}});
            return icon;
        }
        case CommandId::Studio:
            return {{{3, 7}, {10, 7}, {12, 10}, {22, 10}, {22, 21}, {3, 21}, {3, 7}}};
        case CommandId::StudioAI:
            return {{{12, 2},
                     {14, 9},
                     {21, 12},
                     {14, 15},
                     {12, 22},
                     {10, 15},
                     {3, 12},
                     {10, 9},
                     {12, 2}}};
        default:
            // Any id without a classic-only icon falls back to the common set, and from there to
            // an empty list for Help, the colours and Invite.
            return commonIcon(id, compact);
    }
}

std::vector<Polyline> caseIcon(int id, bool compact) {
    // Only the common set: Chalk, Highlighter, Notebook, the five drawing tools, Studio and
    // StudioAI get an empty icon here, and SessionPanel and SwitchLook lack their classic extra
    // stroke.
    return commonIcon(id, compact);
}

void drawIcon(platform::Painter& p, const std::vector<Polyline>& icon, const platform::Rect& item,
              platform::Rgb color, double s) {
    // For example 2.4 → 2 at s = 1.5 and 3.2 → 3 at s = 2; the floor of 1 keeps lines visible at
    // small scales.
    int pen = std::max(1, truncate(1.6 * s));
    // Puts grid point (12, 12) on the item's centre: for the item (162, 10)–(195, 46) at s = 1, ox
    // is 178.5 − 12 = 166.5 and oy is 16.
    double ox = (item.left + item.right) / 2.0 - 12 * s;
    double oy = (item.top + item.bottom) / 2.0 - 12 * s;
    for (const auto& line : icon) {
        std::vector<platform::Point> pts;
        pts.reserve(line.size());
        // Scaling and offset stay in doubles and truncate once per point: (5, 3) in that item maps
        // to 171.5 → 171 and 19.
        for (auto [u, v] : line) pts.push_back({truncate(u * s + ox), truncate(v * s + oy)});
        p.polyline(pts, color, pen);
    }
}

}  // namespace scribolta::toolbar
