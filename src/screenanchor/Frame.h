#pragma once
// A grey, slightly smoothed copy of one capture, with a mask of the pixels
// that may take part in remembering or finding content.

#include <cstdint>
#include <span>
#include <vector>

namespace scribolta::screenanchor {

// A rectangle in frame pixels, half-open: Min inclusive, Max exclusive.
struct Rect {
    std::int64_t MinX = 0;
    std::int64_t MinY = 0;
    std::int64_t MaxX = 0;
    std::int64_t MaxY = 0;
};

// A view of an RGBA image: four bytes per pixel (red, green, blue, alpha),
// rows Stride bytes apart, the first row first.
struct RGBAImage {
    std::span<const std::uint8_t> Pix;
    std::int64_t Stride = 0;
    std::int64_t W = 0;
    std::int64_t H = 0;
};

struct Frame {
    std::int64_t W = 0;
    std::int64_t H = 0;
    // Smoothed grey level of pixel (x, y) at index y * W + x.
    std::vector<std::uint8_t> Gray;
    // Non-zero where the pixel takes part; zero under ink or the program's
    // own windows. Bytes rather than packed bits, so that the search can
    // read sixteen of them at once.
    std::vector<std::uint8_t> Valid;

    // Marks every pixel of r that lies inside the frame as not taking part.
    void Exclude(const Rect& r);
};

// Builds a frame of the image's size with every pixel valid. An image without
// pixels (a side of zero or less) or whose buffer is too short for its sizes
// gives an empty 0 x 0 frame, which matches nothing.
Frame NewFrame(const RGBAImage& image);

namespace detail {

// True when Gray and Valid both hold exactly W * H entries; frames built by
// hand may not, and must then be neither read nor written.
bool wellFormed(const Frame& frame);

}  // namespace detail

}  // namespace scribolta::screenanchor
