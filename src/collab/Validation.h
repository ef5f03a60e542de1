#pragma once
// Stateless checks and helpers shared by the session engine, the host
// service, the panel and the desktop: point and mark validation, hit testing
// for the author tooltip, member colours and display names.

#include <span>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "collab/Records.h"

namespace scribolta::collab {

// Limits of a mark.
inline constexpr std::size_t minMarkIDBytes = 12;
inline constexpr std::size_t maxMarkIDBytes = 64;
inline constexpr std::size_t maxMarkPoints = 4096;
inline constexpr double minMarkWidth = 0.0001;
inline constexpr double maxMarkWidth = 0.08;
inline constexpr std::size_t maxNoteCodePoints = 500;
inline constexpr double minNoteFontSize = 0.003;
inline constexpr double maxNoteFontSize = 0.15;

// True for finite coordinates inside the closed unit square.
bool validPoint(double x, double y);

Result<void> ValidateMark(const Mark& mark);

// The mark under (x, y) on a shared monitor of width × height pixels, newest
// first, or nullptr. What lies under an eraser stroke cannot be picked.
const Mark* HitTest(std::span<const Mark> marks, int width, int height, double x, double y);

// The colour of the index-th person: a fixed palette of 16, then hues spread
// by the golden angle.
std::string ColorFor(int index);

// The name without control characters and without surrounding white space.
std::string ValidName(std::string_view text);

}  // namespace scribolta::collab
