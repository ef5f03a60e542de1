#include "screenanchor/PatchSearch.h"

#include <bit>

#include "screenanchor/Constants.h"
#include "screenanchor/PatchTable.h"

namespace scribolta::screenanchor::detail {

namespace {

constexpr std::int64_t lanes = 16;

class Searcher {
  public:
    Searcher(const Frame& frame, const patch& p) : frame_(frame), table_(p, frame) {}

    const std::vector<candidate>& found() const { return list_.items(); }

    // The test of one position: the cheap probe test first, then the
    // comparison of every pixel, whose error is the position's score.
    void test(std::int64_t x, std::int64_t y) {
        if (table_.probesWithin(x, y, probeLimit, Bound::AtMost)) compare(x, y);
    }

    void local(std::int64_t ex, std::int64_t ey) {
        for (std::int64_t y = ey - localRadius; y <= ey + localRadius; ++y) {
            for (std::int64_t x = ex - localRadius; x <= ex + localRadius; ++x) test(x, y);
        }
    }

    // Every second position of every second row passes a looser probe test
    // first; each that does stands for the four positions of its 2 x 2 cell,
    // tested in the order (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1).
    void wide() {
        for (std::int64_t y = 0; y + patchHeight <= frame_.H; y += wideStep) {
            std::int64_t x = 0;
            for (; x + lanes - 1 + patchWidth <= frame_.W; x += lanes) wideCells16(x, y);
            for (; x + patchWidth <= frame_.W; x += wideStep) wideCell(x, y);
        }
    }

    // Content that moved straight up or down is found within two columns of
    // its expected line, then content that moved sideways within two rows.
    void bands(std::int64_t ex, std::int64_t ey) {
        const std::int64_t left = ex - bandHalfWidth;
        const bool vectorFits = left >= 0 && left + lanes - 1 + patchWidth <= frame_.W;
        for (std::int64_t y = 0; y <= frame_.H - patchHeight; ++y) {
            if (!vectorFits) {
                for (std::int64_t x = left; x <= ex + bandHalfWidth; ++x) test(x, y);
                continue;
            }
            std::uint32_t bits = table_.probesWithin16(left, y, probeLimit, Bound::AtMost) & 0x1Fu;
            for (; bits != 0; bits &= bits - 1) compare(left + std::countr_zero(bits), y);
        }
        horizontalBand(ey);
    }

  private:
    // The second half of the test, for a position that passed the probes.
    void compare(std::int64_t x, std::int64_t y) {
        const double score = table_.pixelError(x, y);
        if (score <= pixelLimit) list_.offer(x, y, score);
    }

    void wideCell(std::int64_t x, std::int64_t y) {
        if (!table_.probesWithin(x, y, widePrefilterLimit, Bound::Below)) return;
        test(x, y);
        test(x + 1, y);
        test(x, y + 1);
        test(x + 1, y + 1);
    }

    // Eight cells at once: the even positions of sixteen are the cells'
    // corners, the odd ones their right-hand neighbours.
    void wideCells16(std::int64_t x, std::int64_t y) {
        std::uint32_t cells =
            table_.probesWithin16(x, y, widePrefilterLimit, Bound::Below) & 0x5555u;
        if (cells == 0) return;
        const std::uint32_t top = table_.probesWithin16(x, y, probeLimit, Bound::AtMost);
        const std::uint32_t bottom =
            y + 1 + patchHeight <= frame_.H
                ? table_.probesWithin16(x, y + 1, probeLimit, Bound::AtMost)
                : 0;
        for (; cells != 0; cells &= cells - 1) {
            const int lane = std::countr_zero(cells);
            if (top & (1u << lane)) compare(x + lane, y);
            if (top & (2u << lane)) compare(x + lane + 1, y);
            if (bottom & (1u << lane)) compare(x + lane, y + 1);
            if (bottom & (2u << lane)) compare(x + lane + 1, y + 1);
        }
    }

    // The band is visited column by column, each column's five rows in turn;
    // the probe test runs row by row first, as its sixteen lanes lie along a
    // row, and leaves one flag per position.
    void horizontalBand(std::int64_t ey) {
        const std::int64_t columns = frame_.W - patchWidth + 1;
        if (columns <= 0) return;
        constexpr std::int64_t rows = 2 * bandHalfWidth + 1;
        std::vector<std::uint8_t> passed(static_cast<std::size_t>(rows * columns), 0);
        for (std::int64_t r = 0; r < rows; ++r) {
            const std::int64_t y = ey - bandHalfWidth + r;
            if (y < 0 || y + patchHeight > frame_.H) continue;
            std::uint8_t* row = passed.data() + r * columns;
            std::int64_t x = 0;
            for (; x + lanes <= columns; x += lanes) {
                const std::uint32_t bits = table_.probesWithin16(x, y, probeLimit, Bound::AtMost);
                for (std::int64_t i = 0; i < lanes; ++i) row[x + i] = (bits >> i) & 1u;
            }
            for (; x < columns; ++x) row[x] = table_.probesWithin(x, y, probeLimit, Bound::AtMost);
        }
        for (std::int64_t x = 0; x < columns; ++x) {
            for (std::int64_t r = 0; r < rows; ++r) {
                if (passed[r * columns + x] != 0) compare(x, ey - bandHalfWidth + r);
            }
        }
    }

    const Frame& frame_;
    PatchTable table_;
    CandidateList list_;
};

}  // namespace

std::vector<candidate> matches(const Frame& frame, Search search, const patch& p, std::int64_t ex,
                               std::int64_t ey) {
    Searcher searcher(frame, p);
    searcher.local(ex, ey);
    if (search == Search::Wide) {
        searcher.wide();
    } else {
        searcher.bands(ex, ey);
    }
    return searcher.found();
}

}  // namespace scribolta::screenanchor::detail
