#pragma once
// The seeded screens every anchor benchmark works on: a page of text, a
// spreadsheet and a photo, each as a reference frame of 800 x 520 with a
// three-patch anchor, and the frames after the moves being measured.

#include <array>
#include <cstdint>

#include "screenanchor/Anchor.h"
#include "screenanchor/ReferenceMatcher.h"
#include "screenanchor/SyntheticScreens.h"

namespace scribolta::screenanchor::bench {

inline constexpr std::int64_t frameW = 800;
inline constexpr std::int64_t frameH = 520;
inline constexpr Point pointOfInterest{400, 260};
inline constexpr Point narrowMove{0, 37};
inline constexpr Point wideMove{23, 31};

struct Scene {
    Frame reference;
    Anchor anchor;
    reference::ReferenceAnchor plainAnchor;
    Frame scrolled;  // moved by narrowMove
    Frame shifted;   // moved by wideMove
};

// Built once; the benchmarks only read them.
const std::array<Scene, 3>& scenes();

}  // namespace scribolta::screenanchor::bench
