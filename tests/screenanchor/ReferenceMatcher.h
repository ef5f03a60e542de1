#pragma once
// The matcher written as plainly as it is described, one sample at a time,
// with no early exit besides the probe test's own and no vectorisation.
// The fast matcher must give exactly the same anchors and matches.

#include <cstdint>
#include <vector>

#include "screenanchor/Anchor.h"
#include "screenanchor/Frame.h"

namespace scribolta::screenanchor::reference {

struct ReferenceAnchor {
    std::vector<patch> patches;
    std::int64_t W = 0;
    std::int64_t H = 0;
};

ReferenceAnchor referenceNew(const Frame& frame, Point p);

Match referenceLocate(const ReferenceAnchor& anchor, const Frame& frame, Point guess, bool wide);

}  // namespace scribolta::screenanchor::reference
