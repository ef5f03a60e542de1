#pragma once
// The "Permanent Marker" lettering of text notes, carried inside the program.

#include <cstdint>
#include <span>

namespace scribolta::ink {

// The TrueType file, embedded at build time.
std::span<const std::uint8_t> markerFont();

}  // namespace scribolta::ink
