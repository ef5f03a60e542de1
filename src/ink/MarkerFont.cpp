/*
 * Hands out the embedded TrueType bytes used for text note lettering.
 */
#include "ink/MarkerFont.h"

#include "embedded/permanentMarkerTTF.h"

namespace scribolta::ink {

std::span<const std::uint8_t> markerFont() {
    return embedded::permanentMarkerTTF();
}

}  // namespace scribolta::ink
