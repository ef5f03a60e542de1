#pragma once
// Painting of the pencil case: the art, the brand area with its labels and
// the display strip, and the face of every owner-drawn button. Also the
// small painting steps that both looks share.

#include <string>
#include <string_view>

#include "platform/Painter.h"
#include "toolbar/RasterArt.h"
#include "toolbar/ToolbarState.h"

namespace scribolta::toolbar {

// The short web address on the case's woven label.
inline constexpr std::string_view kCaseAddress = "scribolta.com";

void paintCaseBrand(platform::Painter& painter, const ToolbarState& state);

void drawCaseControl(platform::Painter& painter, int id, const platform::Rect& item, bool pressed,
                     bool focus, const ToolbarState& state);

// The art at (0, 0) when x and y are both 0, else the cut-out of the
// rectangle given in design units, drawn at (0, 0).
void paintCase(platform::Painter& painter, const rasterArt& art, double s, int x, int y, int w,
               int h);

// Text centred on one line in a rectangle given in design units.
void caseLabel(platform::Painter& painter, std::string_view text, int x, int y, int w, int h,
               platform::Rgb color, double s);

// A rounded outline just inside the rectangle (pixels), ⌊2 · scale⌋ wide.
void outlineControl(platform::Painter& painter, int left, int top, int right, int bottom,
                    platform::Rgb color, double scale);

// A colour button's swatch, with a ring when it is the current colour.
void drawSwatch(platform::Painter& painter, int id, const platform::Rect& item, platform::Rgb ring,
                const ToolbarState& state);

// The tool's name in the display strip.
std::string_view toolName(ink::Tool tool);

}  // namespace scribolta::toolbar
