#pragma once
// One patch laid out for fast comparison against a frame of a given width:
// probe offsets ready to add to a position's index, and the patch's pixels
// as dense rows with a mask of the pixels it holds.
//
// Every test here gives exactly the answer of the plain sample-by-sample
// comparison (same early exit, same 80 % rule, same sums); only the way the
// sums are gathered differs.

#include <array>
#include <cstdint>
#include <vector>

#include "screenanchor/Anchor.h"
#include "screenanchor/Constants.h"
#include "screenanchor/Frame.h"

namespace scribolta::screenanchor::detail {

// Whether the probe error must be at most the limit or strictly below it.
enum class Bound { AtMost, Below };

class PatchTable {
  public:
    // The frame must be well formed and outlive the table.
    PatchTable(const patch& p, const Frame& frame);

    // True when the patch fits at (x, y) and its probe error there, with the
    // early exit of the given limit, is within the limit.
    bool probesWithin(std::int64_t x, std::int64_t y, std::int64_t limit, Bound bound) const;

    // The mean absolute difference over all pixels of the patch placed at
    // (x, y), or noMatch when it does not fit or too few pixels compare.
    double pixelError(std::int64_t x, std::int64_t y) const;

    // For the sixteen positions (x0 + i, y), i = 0 to 15, which must all fit
    // in the frame: bit i is set exactly when probesWithin(x0 + i, y, limit,
    // bound) is true. Positions whose probes are all valid are tested side
    // by side; the others one by one.
    std::uint32_t probesWithin16(std::int64_t x0, std::int64_t y, std::int64_t limit,
                                 Bound bound) const;

  private:
    static constexpr int rowBytes = 32;

    const Frame& frame_;
    std::vector<std::int64_t> probeOffsets_;
    std::vector<std::uint8_t> probeValues_;
    std::int64_t pixelCount_ = 0;
    // Row i holds columns 0 to 15 in bytes 0 to 15 and columns 12 to 27 in
    // bytes 16 to 31, so that each row is read as two 16-byte loads that
    // stay inside the block; the mask of columns 12 to 15 is cleared in the
    // second half so that they count once.
    alignas(16) std::array<std::uint8_t, patchHeight * rowBytes> grey_{};
    alignas(16) std::array<std::uint8_t, patchHeight * rowBytes> mask_{};
};

}  // namespace scribolta::screenanchor::detail
