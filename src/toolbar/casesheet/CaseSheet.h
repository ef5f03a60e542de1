#pragma once
// The case sheet: the pencil case closed (top) and open (bottom) on light
// paper, drawn from vector shapes.

#include "Canvas.h"

namespace scribolta::casesheet {

inline constexpr int kSheetWidth = 2125;
inline constexpr int kSheetHeight = 740;

Canvas drawCaseSheet();

}  // namespace scribolta::casesheet
