#pragma once
// The button icons as polylines on a 24 x 24 grid.

#include <utility>
#include <vector>

namespace scribolta::toolbar {

using GridPoint = std::pair<int, int>;
using Polyline = std::vector<GridPoint>;

// The icon of a button in the classic look; empty for buttons without a
// line icon (colour swatches, "?", the logo button).
std::vector<Polyline> flatIcon(int id, bool compact);

}  // namespace scribolta::toolbar
