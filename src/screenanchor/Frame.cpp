#include "screenanchor/Frame.h"

#include <algorithm>
#include <utility>

namespace scribolta::screenanchor {

namespace detail {

bool wellFormed(const Frame& frame) {
    if (frame.W < 0 || frame.H < 0) return false;
    std::int64_t area = 0;
    if (__builtin_mul_overflow(frame.W, frame.H, &area)) return false;
    return std::cmp_equal(frame.Gray.size(), area) && frame.Valid.size() == frame.Gray.size();
}

}  // namespace detail

namespace {

// False for an image without pixels too: its other side may be anything,
// and a frame that long would be walked or allocated for nothing.
bool readableWhole(const RGBAImage& image) {
    if (image.W <= 0 || image.H <= 0) return false;
    std::int64_t rowBytes = 0;
    std::int64_t lastRow = 0;
    std::int64_t needed = 0;
    if (__builtin_mul_overflow(image.W, std::int64_t{4}, &rowBytes)) return false;
    if (image.Stride < rowBytes) return false;
    if (__builtin_mul_overflow(image.H - 1, image.Stride, &lastRow)) return false;
    if (__builtin_add_overflow(lastRow, rowBytes, &needed)) return false;
    return std::cmp_less_equal(needed, image.Pix.size());
}

}  // namespace

Frame NewFrame(const RGBAImage& image) {
    Frame frame;
    if (!readableWhole(image)) return frame;
    const std::int64_t w = image.W;
    const std::int64_t h = image.H;
    frame.W = w;
    frame.H = h;
    const auto area = static_cast<std::size_t>(w * h);

    std::vector<std::uint8_t> grey(area);
    for (std::int64_t y = 0; y < h; ++y) {
        const std::uint8_t* px = image.Pix.data() + y * image.Stride;
        for (std::int64_t x = 0; x < w; ++x, px += 4) {
            grey[y * w + x] =
                static_cast<std::uint8_t>((77 * px[0] + 150 * px[1] + 29 * px[2]) >> 8);
        }
    }

    // The 3 x 3 mean is taken as column sums of three rows, then the sum of
    // three neighbouring column sums; the neighbourhood is clipped at the
    // frame's edges and divided by the number of pixels it really holds.
    frame.Gray.resize(area);
    std::vector<std::uint16_t> columnSums(static_cast<std::size_t>(w));
    for (std::int64_t y = 0; y < h; ++y) {
        const std::int64_t top = std::max<std::int64_t>(y - 1, 0);
        const std::int64_t bottom = std::min<std::int64_t>(y + 1, h - 1);
        const auto rows = bottom - top + 1;
        for (std::int64_t x = 0; x < w; ++x) {
            std::uint16_t s = 0;
            for (std::int64_t r = top; r <= bottom; ++r) s += grey[r * w + x];
            columnSums[x] = s;
        }
        for (std::int64_t x = 0; x < w; ++x) {
            const std::int64_t left = std::max<std::int64_t>(x - 1, 0);
            const std::int64_t right = std::min<std::int64_t>(x + 1, w - 1);
            unsigned s = 0;
            for (std::int64_t c = left; c <= right; ++c) s += columnSums[c];
            const auto taken = static_cast<unsigned>(rows * (right - left + 1));
            frame.Gray[y * w + x] = static_cast<std::uint8_t>(s / taken);
        }
    }
    frame.Valid.assign(area, 1);
    return frame;
}

void Frame::Exclude(const Rect& r) {
    if (!detail::wellFormed(*this)) return;
    const std::int64_t x0 = std::max<std::int64_t>(r.MinX, 0);
    const std::int64_t y0 = std::max<std::int64_t>(r.MinY, 0);
    const std::int64_t x1 = std::min(r.MaxX, W);
    const std::int64_t y1 = std::min(r.MaxY, H);
    if (x0 >= x1 || y0 >= y1) return;
    for (std::int64_t y = y0; y < y1; ++y) {
        std::fill(Valid.begin() + y * W + x0, Valid.begin() + y * W + x1, std::uint8_t{0});
    }
}

}  // namespace scribolta::screenanchor
