#pragma once
// Geometry of the pencil case: its scale, its size open (1040 x 214 units)
// and folded (620 x 139 units), and the case layout table, which puts every
// control on its object of the art.

#include <optional>
#include <span>

#include "platform/Geometry.h"
#include "toolbar/ClassicLayout.h"

namespace scribolta::toolbar {

// max(0.45, min(dpi / 96, (primary screen width - 24) / 1040)).
double caseScale(int dpi, int primaryScreenWidth);

// The window's size in pixels at scale s.
platform::Point caseWindowSize(double s, bool compact);

// The 30 rows of the case layout table.
std::span<const ButtonPlace> caseBoxes();
std::optional<ButtonPlace> caseBox(int id);

// Where the zip of the folded case is: presses above this many units from
// the top grab it.
inline constexpr double kZipUnits = 20;

}  // namespace scribolta::toolbar
