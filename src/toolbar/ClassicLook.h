#pragma once
// Painting of the classic bar: the brand area (background, logo, labels)
// and the face of every owner-drawn button.

#include <optional>
#include <string>

#include "platform/Painter.h"
#include "toolbar/CommandId.h"
#include "toolbar/ToolbarState.h"

namespace scribolta::toolbar {

void paintFlatBrand(platform::Painter& painter, const platform::Rect& client,
                    const ToolbarState& state);

void drawFlatControl(platform::Painter& painter, int id, const platform::Rect& item, bool pressed,
                     bool focus, const ToolbarState& state);

// inkSize as "%.2g×".
std::string inkSizeLabel(double inkSize);

// The status label under the buttons.
std::string flatStatusLabel(const ToolbarState& state);

// The toolbar font's pixel height at scale s.
int fontPixelHeight(double s);

}  // namespace scribolta::toolbar
