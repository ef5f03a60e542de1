/*
 * Holds the classic bar's button places in design units and turns them into pixels. flatScale
 * picks the scale, flatPlaces gives the open or folded table, and flatWindowSize and scaledPlace
 * multiply units by that scale with rounding. keptVisible works in pixels alone.
 */
#include "toolbar/ClassicLayout.h"

#include <algorithm>
#include <vector>

#include "toolbar/Scale.h"

namespace scribolta::toolbar {
namespace {

std::vector<ButtonPlace> openPlaces() {
    std::vector<ButtonPlace> v;
    // Each id takes the next x, so xs needs at least as many entries as ids; all buttons in one
    // call share y, w and h.
    auto row = [&](std::initializer_list<CommandId> ids, std::initializer_list<int> xs, int y,
                   int w, int h) {
        auto x = xs.begin();
        for (CommandId id : ids) v.push_back({id, *x++, y, w, h});
    };
    row({CommandId::Mouse, CommandId::Chalk, CommandId::Highlighter, CommandId::Arrow,
         CommandId::Text, CommandId::Notebook},
        {162, 198, 234, 270, 306, 342}, 10, 33, 36);
    row({CommandId::Red, CommandId::Yellow, CommandId::Fuchsia, CommandId::Blue},
        {389, 415, 441, 467}, 10, 24, 36);
    row({CommandId::Undo, CommandId::Redo, CommandId::Clear, CommandId::SavePNG, CommandId::Private,
         CommandId::SessionPanel, CommandId::SwitchLook, CommandId::Compact, CommandId::Hide},
        {502, 541, 580, 619, 658, 697, 736, 775, 814}, 10, 35, 36);
    row({CommandId::Pencil, CommandId::Marker, CommandId::Pen, CommandId::Brush, CommandId::Eraser},
        {162, 198, 234, 270, 306}, 51, 33, 31);
    row({CommandId::Thinner}, {365}, 51, 30, 31);
    row({CommandId::Thicker}, {437}, 51, 30, 31);
    row({CommandId::Studio, CommandId::StudioAI}, {490, 529}, 51, 34, 31);
    row({CommandId::Help, CommandId::Invite}, {778, 817}, 51, 34, 31);
    return v;
}

// Built once at static initialisation; flatPlaces hands out spans over these vectors, which stay
// valid for the program's life.
const std::vector<ButtonPlace> kOpen = openPlaces();
const std::vector<ButtonPlace> kFolded = {{CommandId::SessionPanel, 160, 10, 32, 36},
                                          {CommandId::Compact, 198, 10, 32, 36},
                                          {CommandId::Invite, 236, 10, 32, 36},
                                          {CommandId::Hide, 274, 10, 32, 36}};

}  // namespace

double flatScale(int dpi, int primaryScreenWidth) {
    // The scale is capped by the dpi and by the bar fitting the primary screen with 24 pixels to
    // spare, and floored at 0.6. At 144 dpi on a 1920-wide screen this is min(1.5, 2.19) = 1.5; a
    // 500-wide screen gives 0.55, raised to 0.6.
    return std::max(0.6, std::min(dpi / 96.0, (primaryScreenWidth - 24) / 866.0));
}

std::span<const ButtonPlace> flatPlaces(bool compact) {
    return compact ? kFolded : kOpen;
}

platform::Point flatWindowSize(double s, bool compact) {
    return compact ? platform::Point{roundAway(316 * s), roundAway(56 * s)}
                   : platform::Point{roundAway(866 * s), roundAway(92 * s)};
}

platform::Rect scaledPlace(const ButtonPlace& p, double s) {
    // Origin and size are rounded separately, so equal widths stay equal in pixels: Mouse at s =
    // 1.25 gets x 202.5 → 203 and width 41.25 → 41, so its right edge is 244.
    int x = roundAway(p.x * s), y = roundAway(p.y * s);
    return {x, y, x + roundAway(p.w * s), y + roundAway(p.h * s)};
}

platform::Point keptVisible(const platform::Rect& bar, const platform::Rect& work) {
    int w = bar.width(), h = bar.height();
    int x = std::min(bar.left, std::max(work.left + 8, work.right - w - 8));
    x = std::max(x, work.left + 8);
    int y = std::min(bar.top, std::max(work.top + 8, work.bottom - h - 8));
    y = std::max(y, work.top + 8);
    return {x, y};
}

}  // namespace scribolta::toolbar
