#pragma once
// A corpus of moved screens with known displacements: content scrolled
// vertically, horizontally and diagonally, partly covered by a moving window
// that the tracking loop would exclude, and scrolled out of the frame.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "screenanchor/Anchor.h"
#include "screenanchor/SyntheticScreens.h"

namespace scribolta::screenanchor::corpus {

enum class Motion { Vertical, Horizontal, Diagonal, CoveredByWindow, ScrolledOut };

inline constexpr Motion allMotions[] = {Motion::Vertical, Motion::Horizontal, Motion::Diagonal,
                                        Motion::CoveredByWindow, Motion::ScrolledOut};

std::string_view nameOf(Motion motion);

struct Case {
    Motion motion = Motion::Vertical;
    Point move;                  // the true displacement of the content
    std::optional<Rect> window;  // painted over the frame and excluded
};

inline constexpr std::int64_t frameW = 800;
inline constexpr std::int64_t frameH = 520;

// A canvas with room for every move, and the place of the reference frame
// on it.
struct Screen {
    synthetic::Canvas canvas;
    Point origin;
};

Screen makeScreen(synthetic::Content content, std::uint32_t seed);

// The reference frame, from which anchors are built.
Frame referenceFrame(const Screen& screen);

// The frame of one case.
Frame frameOf(const Screen& screen, const Case& c);

// The cases, the same for every screen; seeded.
std::vector<Case> makeCases(std::uint32_t seed);

// True when at least two of the anchor's patches are still whole inside the
// moved frame and at most a fifth covered by the window: the displacement
// can then be found.
bool findable(const Anchor& anchor, const Case& c);

}  // namespace scribolta::screenanchor::corpus
