#pragma once
// Geometry of the classic bar: its scale, its size and the place of every
// button, open (866 x 92 units) or folded (316 x 56 units).

#include <span>

#include "platform/Geometry.h"
#include "toolbar/CommandId.h"

namespace scribolta::toolbar {

struct ButtonPlace {
    CommandId id;
    int x, y, w, h;  // design units
};

double flatScale(int dpi, int primaryScreenWidth);

std::span<const ButtonPlace> flatPlaces(bool compact);

// The window's size in pixels at scale s.
platform::Point flatWindowSize(double s, bool compact);

// A button's client rectangle in pixels at scale s.
platform::Rect scaledPlace(const ButtonPlace& place, double s);

// Where the toolbar must move to keep an 8-pixel margin inside the work
// area; its left and top edges win when it is larger than the work area.
platform::Point keptVisible(const platform::Rect& bar, const platform::Rect& workArea);

}  // namespace scribolta::toolbar
