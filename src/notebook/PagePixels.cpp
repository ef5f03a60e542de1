/*
 * Builds the 1200 × 800 page image one pixel at a time. It takes the paper colour from the
 * position (the margin column, grid lines every kSquare pixels, or plain paper) and lays
 * premultiplied ink over it. The Drawing overload passes an empty span when the size does not
 * match, which leaves only the paper.
 */
#include "notebook/PagePixels.h"

#include <algorithm>

#include "notebook/NotebookDocument.h"

namespace scribolta::notebook {

namespace {

constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

constexpr std::uint32_t kMarginLine = rgb(240, 169, 191);
constexpr std::uint32_t kSquareLine = rgb(212, 228, 238);
constexpr std::uint32_t kPaper = rgb(255, 253, 246);

std::uint32_t paperAt(int x, int y) {
    // The margin line wins at x = 72, even though 72 is also a multiple of 24.
    if (x == kMarginX) return kMarginLine;
    if (x % kSquare == 0 || y % kSquare == 0) return kSquareLine;
    return kPaper;
}

// ink + (paper · (255 − a) + 127) / 255 per channel, in integers.
std::uint32_t over(std::uint32_t ink, std::uint32_t paper) {
    // For example, ink 0x80800000 over paper with red 255 gives keep = 127 and red = 128 +
    // (255·127 + 127)/255 = 128 + 127 = 255.
    const std::uint32_t keep = 255 - (ink >> 24);
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        std::uint32_t c = ((ink >> shift) & 0xFF) + (((paper >> shift) & 0xFF) * keep + 127) / 255;
        // Premultiplied ink plus paper can go past 255, so each channel is capped. The loop covers
        // blue, green and red, and alpha is always 0xFF.
        out |= std::min<std::uint32_t>(c, 255) << shift;
    }
    return out;
}

}  // namespace

std::vector<std::uint32_t> notebookPagePixels(std::span<const std::uint32_t> ink) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(kPageWidth) * kPageHeight);
    // A raster of any other size is ignored, and the page shows only paper.
    const bool withInk = ink.size() == out.size();
    for (int y = 0; y < kPageHeight; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * kPageWidth;
        for (int x = 0; x < kPageWidth; ++x) {
            const std::uint32_t paper = paperAt(x, y);
            const std::uint32_t p = withInk ? ink[row + x] : 0;
            // A zero pixel is fully transparent ink, so the paper shows through unchanged.
            out[row + x] = p == 0 ? paper : over(p, paper);
        }
    }
    return out;
}

std::vector<std::uint32_t> notebookPagePixels(const ink::Drawing& drawing) {
    if (drawing.Width != kPageWidth || drawing.Height != kPageHeight)
        return notebookPagePixels(std::span<const std::uint32_t>{});
    return notebookPagePixels(drawing.Pixels);
}

}  // namespace scribolta::notebook
