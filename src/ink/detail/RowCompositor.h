#pragma once
// Compositing: one row of coverage onto the raster, "over" with the stroke's
// colour or erasing, exact to the integer arithmetic of the literal
// algorithm.

#include <cstdint>
#include <cstring>

#include "ink/Stroke.h"
#include "ink/StrokeRasterizer.h"
#include "ink/detail/RasterPath.h"
#include "ink/detail/RasterSimd.h"

namespace scribolta::ink::detail {
// Internal linkage: StrokeRasterizer.cpp is the only includer, and the
// compiler inlines across these parts as it would in one file.
namespace {

// "Over" with the colour at alpha w, each term rounded.
inline std::uint32_t over(std::uint32_t dst, std::uint32_t cr, std::uint32_t cg, std::uint32_t cb,
                          std::uint32_t w) {
    const std::uint32_t i = 255 - w;
    const std::uint32_t a = dst >> 24, r = (dst >> 16) & 255, g = (dst >> 8) & 255, b = dst & 255;
    const std::uint32_t na = w + (a * i + 127) / 255;
    const std::uint32_t nr = (cr * w + 127) / 255 + (r * i + 127) / 255;
    const std::uint32_t ng = (cg * w + 127) / 255 + (g * i + 127) / 255;
    const std::uint32_t nb = (cb * w + 127) / 255 + (b * i + 127) / 255;
    return na << 24 | nr << 16 | ng << 8 | nb;
}

// Scales every channel, alpha included, by (255 − v) / 255, truncated.
inline std::uint32_t erase(std::uint32_t dst, std::uint32_t v) {
    const std::uint32_t keep = 255 - v;
    const std::uint32_t a = (dst >> 24) * keep / 255, r = ((dst >> 16) & 255) * keep / 255;
    const std::uint32_t g = ((dst >> 8) & 255) * keep / 255, b = (dst & 255) * keep / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

#if defined(__SSE2__)
// The same arithmetic on two pixels at once, one channel per 16-bit lane.
// Every intermediate stays below 2^16, where x / 255 is exactly
// (x · 0x8081) >> 23.
inline __m128i divide255(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// "Over" of the colour c (alpha lanes 255, so that A' = w + …) at alpha w.
// With w = 0 it returns the destination unchanged, so pixels without
// coverage need no branch.
inline __m128i overLanes(__m128i dst, __m128i c, __m128i w) {
    const __m128i round = _mm_set1_epi16(127);
    const __m128i i = _mm_sub_epi16(_mm_set1_epi16(255), w);
    return _mm_add_epi16(divide255(_mm_add_epi16(_mm_mullo_epi16(c, w), round)),
                         divide255(_mm_add_epi16(_mm_mullo_epi16(dst, i), round)));
}

inline __m128i eraseLanes(__m128i dst, __m128i v) {
    return divide255(_mm_mullo_epi16(dst, _mm_sub_epi16(_mm_set1_epi16(255), v)));
}
#endif

// Composites one row of coverage onto the raster row, and clears the
// coverage it read for the next row.
class RowCompositor {
  public:
    RowCompositor(const Stroke& stroke, RasterPath path)
        : vector_(path != RasterPath::Plain),
          eraser_(stroke.Tool == Tool::Eraser),
          k_(stroke.Tool == Tool::Highlighter ? kHighlighterOpacity : kInkOpacity),
          wFull_((255 * k_ + 127) / 255),
          cr_(stroke.Color.R),
          cg_(stroke.Color.G),
          cb_(stroke.Color.B) {}

    // Composites the pixels lo ≤ x < hi. Groups of four may reach past hi,
    // up to end: pixels without coverage keep their value, and each pixel's
    // coverage is cleared as it is used, so a later run of the row does not
    // paint it again.
    void operator()(std::uint32_t* dst, std::uint8_t* cover, int lo, int hi, int end) const {
        int i = lo;
#if defined(__SSE2__)
        if (vector_)
            i = eraser_ ? fourAtATime<true>(dst, cover, lo, hi, end)
                        : fourAtATime<false>(dst, cover, lo, hi, end);
#endif
        if (eraser_)
            run(dst, cover, i, hi, [](std::uint32_t px, std::uint32_t v) { return erase(px, v); });
        else
            run(dst, cover, i, hi, [this](std::uint32_t px, std::uint32_t v) {
                const std::uint32_t w = v == 255 ? wFull_ : (v * k_ + 127) / 255;
                return w == 0 ? px : over(px, cr_, cg_, cb_, w);
            });
    }

  private:
    // Skips empty stretches eight bytes at a time.
    template <class Blend>
    static void run(std::uint32_t* dst, std::uint8_t* cover, int lo, int hi, Blend blend) {
        int i = lo;
        while (i < hi) {
            if (i + 8 <= hi) {
                std::uint64_t eight;
                std::memcpy(&eight, cover + i, 8);
                if (eight == 0) {
                    i += 8;
                    continue;
                }
            }
            const std::uint32_t v = cover[i];
            cover[i] = 0;
            if (v != 0) dst[i] = blend(dst[i], v);
            ++i;
        }
    }

#if defined(__SSE2__)
    // Composites whole groups of four pixels; returns where the rest starts.
    template <bool Eraser>
    int fourAtATime(std::uint32_t* dst, std::uint8_t* cover, int lo, int hi, int end) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i colour = _mm_setr_epi16(
            static_cast<short>(cb_), static_cast<short>(cg_), static_cast<short>(cr_), 255,
            static_cast<short>(cb_), static_cast<short>(cg_), static_cast<short>(cr_), 255);
        const __m128i k = _mm_set1_epi16(static_cast<short>(k_));
        const __m128i round = _mm_set1_epi16(127);
        // Most of a stroke is fully covered, at one alpha: its colour term
        // and the destination's factor are the same for every pixel.
        const __m128i wFull = _mm_set1_epi16(static_cast<short>(wFull_));
        const __m128i colourFull = divide255(_mm_add_epi16(_mm_mullo_epi16(colour, wFull), round));
        const __m128i keepFull = _mm_set1_epi16(static_cast<short>(255 - wFull_));
        int i = lo;
        for (; i < hi && i + 4 <= end; i += 4) {
            if (!Eraser && i + 8 <= end) {
                std::uint64_t eight;
                std::memcpy(&eight, cover + i, 8);
                if (eight == ~std::uint64_t{0}) {
                    std::memset(cover + i, 0, 8);
                    auto* p = reinterpret_cast<__m128i*>(dst + i);
                    const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
                    auto blend = [&](__m128i lanes) {
                        return _mm_add_epi16(
                            colourFull,
                            divide255(_mm_add_epi16(_mm_mullo_epi16(lanes, keepFull), round)));
                    };
                    _mm_storeu_si128(p, _mm_packus_epi16(blend(_mm_unpacklo_epi8(a, zero)),
                                                         blend(_mm_unpackhi_epi8(a, zero))));
                    _mm_storeu_si128(p + 1, _mm_packus_epi16(blend(_mm_unpacklo_epi8(b, zero)),
                                                             blend(_mm_unpackhi_epi8(b, zero))));
                    i += 4;
                    continue;
                }
            }
            std::uint32_t four;
            std::memcpy(&four, cover + i, 4);
            if (four == 0) continue;
            std::memset(cover + i, 0, 4);
            // Each pixel's coverage in all four of its channel lanes.
            __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
            v = _mm_unpacklo_epi16(v, v);
            __m128i vLo = _mm_unpacklo_epi32(v, v), vHi = _mm_unpackhi_epi32(v, v);
            auto* p = reinterpret_cast<__m128i*>(dst + i);
            const __m128i px = _mm_loadu_si128(p);
            const __m128i pLo = _mm_unpacklo_epi8(px, zero), pHi = _mm_unpackhi_epi8(px, zero);
            __m128i rLo, rHi;
            if constexpr (Eraser) {
                rLo = eraseLanes(pLo, vLo);
                rHi = eraseLanes(pHi, vHi);
            } else {
                vLo = divide255(_mm_add_epi16(_mm_mullo_epi16(vLo, k), round));
                vHi = divide255(_mm_add_epi16(_mm_mullo_epi16(vHi, k), round));
                rLo = overLanes(pLo, colour, vLo);
                rHi = overLanes(pHi, colour, vHi);
            }
            _mm_storeu_si128(p, _mm_packus_epi16(rLo, rHi));
        }
        return i;
    }
#endif

    bool vector_;
    bool eraser_;
    std::uint32_t k_, wFull_, cr_, cg_, cb_;
};

}  // namespace
}  // namespace scribolta::ink::detail
