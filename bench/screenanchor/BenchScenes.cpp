#include "BenchScenes.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace scribolta::screenanchor::bench {

namespace {

Scene makeScene(synthetic::Content content, std::uint32_t seed) {
    const synthetic::Canvas canvas = synthetic::makeCanvas(content, seed, 1200, 1000);
    const Point origin{200, 240};
    const auto view = [&](Point move) {
        return synthetic::frameView(canvas, origin.x - move.x, origin.y - move.y, frameW, frameH);
    };
    Scene s{view({0, 0}), {}, {}, view(narrowMove), view(wideMove)};
    s.anchor = New(s.reference, pointOfInterest);
    s.plainAnchor = reference::referenceNew(s.reference, pointOfInterest);
    // A benchmark of searches that find nothing would measure the wrong
    // thing; every scene must be found after both moves. The wide search
    // may answer a neighbour of the true displacement: its pre-filter looks
    // at every second position only, so sharp text can hide a patch's exact
    // place from it while a place one pixel off still passes.
    const Match narrow = s.anchor.Locate(s.scrolled, {0, 0}, Search::Narrow);
    const Match wide = s.anchor.Locate(s.shifted, {0, 0}, Search::Wide);
    const bool wideFound =
        wide.OK && std::abs(wide.DX - wideMove.x) <= 1 && std::abs(wide.DY - wideMove.y) <= 1;
    if (s.anchor.patches().size() != 3 || !narrow.OK || narrow.DY != narrowMove.y || !wideFound) {
        std::fprintf(stderr, "anchor benchmark: the %s scene is not found\n",
                     std::string(synthetic::nameOf(content)).c_str());
        std::abort();
    }
    return s;
}

}  // namespace

const std::array<Scene, 3>& scenes() {
    static const std::array<Scene, 3> all = {
        makeScene(synthetic::Content::Text, 1),
        makeScene(synthetic::Content::Spreadsheet, 2),
        makeScene(synthetic::Content::Photo, 3),
    };
    return all;
}

}  // namespace scribolta::screenanchor::bench
