#pragma once
// Text notes: the typed text rendered in the marker lettering into a
// coverage mask, once, when the note is made.

#include <cstdint>
#include <string_view>

#include "base/Error.h"
#include "ink/Stroke.h"

namespace scribolta::ink {

// Lines wrap at this width, in pixels.
inline constexpr int kTextWrapWidth = 1000;
// Taller text is cut at this mask height, in pixels.
inline constexpr int kTextMaxHeight = 700;

// A text note (tool Text) with its corner at (x, y): the text in the marker
// lettering, `size` pixels per em, as anti-aliased grey coverage. Lines wrap
// at spaces (a word wider than a line is broken between characters) and at
// explicit line breaks. The mask is the widest line plus 4 pixels wide and
// the text plus 4 pixels high, at most 700.
Result<Stroke> makeTextStroke(std::string_view text, std::uint8_t R, std::uint8_t G, std::uint8_t B,
                              int size, double x, double y);

}  // namespace scribolta::ink
