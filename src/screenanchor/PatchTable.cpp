/*
 * Compares one patch against positions in a frame. The constructor turns each probe into an offset
 * from a position's first pixel, valid only for this frame's width. It also copies the patch's
 * pixels into two 16-byte halves per row, with a mask. probesWithin is the plain probe test.
 * probesWithin16 answers that test for sixteen adjacent positions, using SSE2 where available and
 * sixteen plain calls otherwise. pixelError compares every pixel.
 */
#include "screenanchor/PatchTable.h"

#include <bit>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scribolta::screenanchor::detail {

PatchTable::PatchTable(const patch& p, const Frame& frame) : frame_(frame) {
    probeOffsets_.reserve(p.probes.size());
    probeValues_.reserve(p.probes.size());
    for (const sample& s : p.probes) {
        probeOffsets_.push_back(s.y * frame.W + s.x);
        probeValues_.push_back(static_cast<std::uint8_t>(s.v));
    }
    pixelCount_ = static_cast<std::int64_t>(p.pixels.size());
    for (const sample& s : p.pixels) {
        const auto v = static_cast<std::uint8_t>(s.v);
        // Columns below 16 go to bytes 0 to 15 with their mask; columns from 12 go to byte 16 + x
        // - 12, masked only from column 16. Column 13 lands in bytes 13 and 17 but counts once;
        // column 20 lands in byte 24. Pixels the patch lacks keep a zero mask.
        if (s.x < 16) {
            grey_[s.y * rowBytes + s.x] = v;
            mask_[s.y * rowBytes + s.x] = 0xFF;
        }
        if (s.x >= 12) {
            grey_[s.y * rowBytes + 16 + s.x - 12] = v;
            if (s.x >= 16) mask_[s.y * rowBytes + 16 + s.x - 12] = 0xFF;
        }
    }
}

bool PatchTable::probesWithin(std::int64_t x, std::int64_t y, std::int64_t limit,
                              Bound bound) const {
    if (x < 0 || y < 0 || x + patchWidth > frame_.W || y + patchHeight > frame_.H) return false;
    const std::int64_t base = y * frame_.W + x;
    const std::uint8_t* grey = frame_.Gray.data() + base;
    const std::uint8_t* valid = frame_.Valid.data() + base;
    std::int64_t sum = 0;
    std::int64_t count = 0;
    const std::size_t n = probeOffsets_.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::int64_t at = probeOffsets_[k];
        if (valid[at] == 0) continue;
        sum += std::abs(int{grey[at]} - int{probeValues_[k]});
        ++count;
        // Once earlyExitAfter valid probes are summed, a sum above count * limit + earlyExitSlack
        // fails the position without reading the rest.
        if (count >= earlyExitAfter && sum > count * limit + earlyExitSlack) return false;
    }
    // The percent rule is kept in integers: with 20 probes and a percent of 80, 15 valid give 1500
    // < 1600 and fail, while 16 pass. With limit 10 and 16 valid probes, a sum of 160 passes
    // AtMost but not Below.
    if (count == 0 || 100 * count < comparablePercent * static_cast<std::int64_t>(n)) return false;
    // sum / count against an integer limit, without the division.
    return bound == Bound::AtMost ? sum <= limit * count : sum < limit * count;
}

#if defined(__SSE2__)

namespace {

inline __m128i absDiff(__m128i a, __m128i b) {
    // Saturating subtraction gives zero one way and the difference the other, so their OR is |a -
    // b| in each byte.
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

double PatchTable::pixelError(std::int64_t x, std::int64_t y) const {
    if (x < 0 || y < 0 || x + patchWidth > frame_.W || y + patchHeight > frame_.H) return noMatch;
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    __m128i sums = zero;
    __m128i counts = zero;
    for (int i = 0; i < patchHeight; ++i) {
        const std::int64_t at = (y + i) * frame_.W + x;
        const std::uint8_t* grey = frame_.Gray.data() + at;
        const std::uint8_t* valid = frame_.Valid.data() + at;
        const std::uint8_t* ours = grey_.data() + i * rowBytes;
        const std::uint8_t* mask = mask_.data() + i * rowBytes;
        for (int half = 0; half < 2; ++half) {
            const int column = half * 12;
            // This is 0xFF where the frame pixel is invalid, so taken keeps only lanes that the
            // patch holds and the frame has valid. The second half compares frame columns 12 to 27
            // with bytes 16 to 31.
            const __m128i frameValid = _mm_cmpeq_epi8(load(valid + column), zero);
            const __m128i taken = _mm_andnot_si128(frameValid, load(mask + half * 16));
            const __m128i diff =
                _mm_and_si128(absDiff(load(grey + column), load(ours + half * 16)), taken);
            // Summing absolute differences against zero adds the sixteen bytes into two 64-bit
            // halves; the same sum over taken & 1 adds up the count.
            sums = _mm_add_epi64(sums, _mm_sad_epu8(diff, zero));
            counts = _mm_add_epi64(counts, _mm_sad_epu8(_mm_and_si128(taken, one), zero));
        }
    }
    const std::int64_t sum =
        _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    const std::int64_t count =
        _mm_cvtsi128_si64(counts) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(counts, counts));
    // Too few comparable pixels, measured against all the patch's pixels, give noMatch instead of
    // a mean over a small part.
    if (100 * count < comparablePercent * pixelCount_) return noMatch;
    return static_cast<double>(sum) / static_cast<double>(count);
}

std::uint32_t PatchTable::probesWithin16(std::int64_t x0, std::int64_t y, std::int64_t limit,
                                         Bound bound) const {
    const std::int64_t n = static_cast<std::int64_t>(probeOffsets_.size());
    const std::int64_t base = y * frame_.W + x0;
    const std::uint8_t* grey = frame_.Gray.data() + base;
    const std::uint8_t* valid = frame_.Valid.data() + base;
    const __m128i zero = _mm_setzero_si128();
    // Sums of up to twenty differences need 16 bits: lanes 0 to 7 in low,
    // 8 to 15 in high.
    __m128i low = zero;
    __m128i high = zero;
    __m128i failed = zero;
    __m128i invalid = zero;
    const auto exceeds = [&](std::int64_t threshold) {
        const __m128i t = _mm_set1_epi16(static_cast<short>(threshold));
        // Signed 16-bit compares give -1 for lanes over the threshold; packing keeps this as one
        // 0xFF byte per lane, in lane order 0 to 15.
        return _mm_packs_epi16(_mm_cmpgt_epi16(low, t), _mm_cmpgt_epi16(high, t));
    };
    bool complete = true;
    for (std::int64_t k = 0; k < n; ++k) {
        const std::int64_t at = probeOffsets_[k];
        const __m128i diff =
            absDiff(load(grey + at), _mm_set1_epi8(static_cast<char>(probeValues_[k])));
        low = _mm_add_epi16(low, _mm_unpacklo_epi8(diff, zero));
        high = _mm_add_epi16(high, _mm_unpackhi_epi8(diff, zero));
        // A lane with any invalid probe has a count below k + 1, so its sums are not used here;
        // the one-by-one test settles it below.
        invalid = _mm_or_si128(invalid, _mm_cmpeq_epi8(load(valid + at), zero));
        if (k + 1 < earlyExitAfter) continue;
        // While every probe of a lane was valid, its count is k + 1 and the
        // early exit applies exactly as in the one-by-one test.
        failed = _mm_or_si128(failed, exceeds((k + 1) * limit + earlyExitSlack));
        // Once every lane has failed or is invalid, the remaining probes cannot change any answer.
        if (_mm_movemask_epi8(_mm_or_si128(failed, invalid)) == 0xFFFF) {
            complete = false;
            break;
        }
    }
    // Every remaining lane counted all n probes, so the mean test becomes a bound on the sum. With
    // n = 20 and limit = 10, a sum of 200 passes AtMost, while Below fails it against 199.
    if (complete) {
        // The mean against the limit, as sums: at most n * limit, or below it.
        failed = _mm_or_si128(failed, exceeds(bound == Bound::AtMost ? n * limit : n * limit - 1));
    }
    std::uint32_t pass =
        ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(failed, invalid))) & 0xFFFFu;
    for (auto unsure = static_cast<std::uint32_t>(_mm_movemask_epi8(invalid)); unsure != 0;
         unsure &= unsure - 1) {
        const int lane = std::countr_zero(unsure);
        // Invalid lanes were kept out of pass, so the plain test alone decides each of them.
        if (probesWithin(x0 + lane, y, limit, bound)) pass |= 1u << lane;
    }
    return pass;
}

#else

double PatchTable::pixelError(std::int64_t x, std::int64_t y) const {
    if (x < 0 || y < 0 || x + patchWidth > frame_.W || y + patchHeight > frame_.H) return noMatch;
    std::int64_t sum = 0;
    std::int64_t count = 0;
    for (int i = 0; i < patchHeight; ++i) {
        const std::int64_t at = (y + i) * frame_.W + x;
        for (int j = 0; j < patchWidth; ++j) {
            // Same layout as the table: column 20 reads slot 24, and columns 12 to 15 read the
            // first half, where their mask is set.
            const int slot = j < 16 ? j : 16 + j - 12;
            if (mask_[i * rowBytes + slot] == 0 || frame_.Valid[at + j] == 0) continue;
            sum += std::abs(int{frame_.Gray[at + j]} - int{grey_[i * rowBytes + slot]});
            ++count;
        }
    }
    if (100 * count < comparablePercent * pixelCount_) return noMatch;
    return static_cast<double>(sum) / static_cast<double>(count);
}

std::uint32_t PatchTable::probesWithin16(std::int64_t x0, std::int64_t y, std::int64_t limit,
                                         Bound bound) const {
    std::uint32_t pass = 0;
    for (int lane = 0; lane < 16; ++lane) {
        if (probesWithin(x0 + lane, y, limit, bound)) pass |= 1u << lane;
    }
    return pass;
}

#endif

}  // namespace scribolta::screenanchor::detail
