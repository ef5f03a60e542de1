#pragma once
// Seeded, screen-like grey content for the matcher's tests and benchmarks:
// a page of text lines, a spreadsheet with numbers, a noisy photo-like
// gradient. Each is a large canvas; a frame is a window onto it, so moving
// the window scrolls the content.

#include <cstdint>
#include <string_view>
#include <vector>

#include "screenanchor/Frame.h"

namespace scribolta::screenanchor::synthetic {

struct Canvas {
    std::int64_t W = 0;
    std::int64_t H = 0;
    std::vector<std::uint8_t> grey;
};

enum class Content { Text, Spreadsheet, Photo };

std::string_view nameOf(Content content);

// A canvas of the given kind; the same seed gives the same canvas.
Canvas makeCanvas(Content content, std::uint32_t seed, std::int64_t w, std::int64_t h);

// Lines of text of one height at a fixed pitch, every line the same: content
// that matches itself one pitch further down.
Canvas repeatingLines(std::int64_t w, std::int64_t h, std::int64_t pitch);

// The RGBA bytes of the w x h window whose top-left corner is (left, top)
// on the canvas; outside the canvas is white.
std::vector<std::uint8_t> rgbaView(const Canvas& canvas, std::int64_t left, std::int64_t top,
                                   std::int64_t w, std::int64_t h);

// The same window as a frame, through NewFrame.
Frame frameView(const Canvas& canvas, std::int64_t left, std::int64_t top, std::int64_t w,
                std::int64_t h);

// A plain window drawn over the frame's content at r: a title bar and a few
// lines of its own text. The caller decides whether to exclude it.
void paintWindow(Frame& frame, const Rect& r, std::uint32_t seed);

}  // namespace scribolta::screenanchor::synthetic
