#pragma once
// The button icons as polylines on a 24 x 24 grid.

#include <utility>
#include <vector>

#include "platform/Painter.h"

namespace scribolta::toolbar {

using GridPoint = std::pair<int, int>;
using Polyline = std::vector<GridPoint>;

// The icon of a button in the classic look; empty for buttons without a
// line icon (colour swatches, "?", the logo button).
std::vector<Polyline> flatIcon(int id, bool compact);
// The icon of a button in the pencil-case look.
std::vector<Polyline> caseIcon(int id, bool compact);

// Draws an icon centred on the item rectangle at scale s: a pen of the
// colour, ⌊1.6 · s⌋ wide but at least 1, on a 24 x 24 grid.
void drawIcon(platform::Painter& painter, const std::vector<Polyline>& icon,
              const platform::Rect& item, platform::Rgb color, double s);

}  // namespace scribolta::toolbar
