#pragma once
// The two roundings that toolbar geometry uses: to the nearest integer with
// halves away from zero, and truncation towards zero.

#include <cmath>

namespace scribolta::toolbar {

inline int roundAway(double v) { return static_cast<int>(std::round(v)); }
inline int truncate(double v) { return static_cast<int>(std::trunc(v)); }

}  // namespace scribolta::toolbar
