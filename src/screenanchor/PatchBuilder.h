#pragma once
// Building patches: the full construction of one patch, and the cheap
// statistics that decide whether a block would make a usable patch at all.

#include <cstdint>

#include "screenanchor/Anchor.h"
#include "screenanchor/Frame.h"

namespace scribolta::screenanchor::detail {

// Builds the patch whose top-left corner is (x, y); the block must lie
// inside the frame. A block with too few valid pixels or too little texture
// gets no probes and quality 0.
patch makePatch(const Frame& frame, std::int64_t x, std::int64_t y);

// The quality makePatch would give the block at (x, y), before weighting by
// distance, or 0 when the block would get fewer than minProbes probes. It
// builds no sample lists, so that every corner of the search can afford it.
double blockQuality(const Frame& frame, std::int64_t x, std::int64_t y);

}  // namespace scribolta::screenanchor::detail
