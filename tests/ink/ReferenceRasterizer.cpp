/*
 * Paints one stroke into a raster of premultiplied 0xAARRGGBB pixels by the plain per-pixel
 * definition that the rasterizer tests compare the fast rasterizer against. It first rejects bad
 * input, then applies the anchor's offset and clip. Text notes blend their mask bytes straight in.
 * Every other tool becomes line segments, and an arrow becomes a shaft plus two barbs. Each
 * pixel's coverage is the largest over all segments and is stored in a zeroed byte mask over the
 * stroke's box. Only after all segments are measured is the mask composited once, as ink limited
 * to 245 (78 for the highlighter) or as erasure, so a stroke crossing itself never darkens.
 */
#include "ReferenceRasterizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace scribolta::ink::reference {
namespace {

// Endpoints a and b. A single point becomes a zero-length segment, which paints a disc.
struct Seg {
    double ax, ay, bx, by;
};

// The one rounding rule of the definition, for "over" with alpha w.
std::uint32_t overPixel(std::uint32_t dst, const InkColor& c, std::uint32_t w) {
    // w is the source alpha, 0 to 255. The source and destination terms are each rounded to
    // nearest with +127 before dividing by 255. Example: red 255 at w = 245 over a transparent
    // pixel gives (255·245 + 127)/255 = 245.
    const std::uint32_t A = dst >> 24, R = (dst >> 16) & 255, G = (dst >> 8) & 255, B = dst & 255;
    const std::uint32_t i = 255 - w;
    const std::uint32_t A2 = w + (A * i + 127) / 255;
    const std::uint32_t R2 = (c.R * w + 127) / 255 + (R * i + 127) / 255;
    const std::uint32_t G2 = (c.G * w + 127) / 255 + (G * i + 127) / 255;
    const std::uint32_t B2 = (c.B * w + 127) / 255 + (B * i + 127) / 255;
    return A2 << 24 | R2 << 16 | G2 << 8 | B2;
}

// Converts a pixel bound computed in double to int, clamped to [lo, hi].
int bound(double v, int lo, int hi) {
    // NaN maps to lo. Clamping in double before the cast keeps huge or infinite values from
    // overflowing int.
    if (std::isnan(v)) return lo;
    return static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

}  // namespace

void paintStroke(std::span<std::uint32_t> pixels, int width, int height, const Stroke& stroke) {
    // Empty points, a non-positive size or a raster whose length is not width × height paint
    // nothing.
    if (stroke.Points.empty() || width <= 0 || height <= 0) return;
    if (pixels.size() != static_cast<std::size_t>(width) * height) return;

    // Step 1: the clip rectangle and the anchor.
    long long clipL = 0, clipT = 0, clipR = width, clipB = height;
    double offX = 0, offY = 0;
    if (stroke.anchor) {
        if (!stroke.anchor->visible) return;
        offX = stroke.anchor->offset.X;
        offY = stroke.anchor->offset.Y;
        clipL = std::max<long long>(stroke.anchor->clip.MinX, 0);
        clipT = std::max<long long>(stroke.anchor->clip.MinY, 0);
        clipR = std::min<long long>(stroke.anchor->clip.MaxX, width);
        clipB = std::min<long long>(stroke.anchor->clip.MaxY, height);
    }
    std::vector<Point> pts;
    for (const Point& p : stroke.Points) {
        pts.push_back({p.X + offX, p.Y + offY});
        // One non-finite point after the offset stops the whole stroke before any pixel is
        // written.
        if (!std::isfinite(pts.back().X) || !std::isfinite(pts.back().Y)) return;
    }

    // Step 2: text notes.
    if (stroke.Tool == Tool::Text) {
        if (stroke.MaskWidth < 1 || stroke.MaskHeight < 1) return;
        // The product is taken in double, so a size like 2^40 × 2^40 cannot wrap around and is
        // rejected as a mismatch.
        if (static_cast<double>(stroke.MaskWidth) * static_cast<double>(stroke.MaskHeight) !=
            static_cast<double>(stroke.Mask.size()))
            return;
        // The corner is truncated toward zero: (-2.7, -1.9) becomes (-2, -1).
        const double ox = std::trunc(pts[0].X), oy = std::trunc(pts[0].Y);
        for (long long my = 0; my < stroke.MaskHeight; ++my) {
            for (long long mx = 0; mx < stroke.MaskWidth; ++mx) {
                const std::uint32_t M = stroke.Mask[my * stroke.MaskWidth + mx];
                const double tx = ox + mx, ty = oy + my;
                // The bounds test on the double coordinates also keeps the later size_t casts from
                // seeing negative values. The mask byte is the alpha directly, with no 245 limit.
                if (tx < clipL || tx >= clipR || ty < clipT || ty >= clipB || M == 0) continue;
                auto& px =
                    pixels[static_cast<std::size_t>(ty) * width + static_cast<std::size_t>(tx)];
                px = overPixel(px, stroke.Color, M);
            }
        }
        return;
    }
    // Width is checked only here, after text, because text notes never use it.
    if (!std::isfinite(stroke.Width)) return;

    // Step 3: segments.
    std::vector<Seg> segs;
    // Only the first and last points count. The head needs a length strictly above 5. Its length h
    // is min(0.45·L, max(15, 4·width)), and each barb ends h back along the shaft and h/2 to one
    // side.
    if (stroke.Tool == Tool::Arrow && pts.size() >= 2) {
        const Point P0 = pts.front(), P1 = pts.back();
        const double dx = P1.X - P0.X, dy = P1.Y - P0.Y;
        const double L = std::sqrt(dx * dx + dy * dy);
        segs.push_back({P0.X, P0.Y, P1.X, P1.Y});
        if (L > 5) {
            const double ux = dx / L, uy = dy / L;
            const double h = std::min(0.45 * L, std::max(15.0, 4 * stroke.Width));
            const double k = h / 2;
            const double Bx = P1.X - ux * h, By = P1.Y - uy * h;
            segs.push_back({P1.X, P1.Y, Bx + uy * k, By - ux * k});
            segs.push_back({P1.X, P1.Y, Bx - uy * k, By + ux * k});
        }
    } else if (pts.size() == 1) {
        segs.push_back({pts[0].X, pts[0].Y, pts[0].X, pts[0].Y});
    } else {
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            segs.push_back({pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y});
    }
    for (const Seg& s : segs)
        if (!std::isfinite(s.ax) || !std::isfinite(s.ay) || !std::isfinite(s.bx) ||
            !std::isfinite(s.by))
            return;

    // Step 4: radius.
    const double r = std::max(0.5, stroke.Width * 0.5);

    // Step 5: bounding box.
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    // Each endpoint is padded by r + 1, and the right and bottom edges get one more pixel after
    // ceil, so every pixel with any coverage falls inside the box. The box is then cut to the clip
    // and the raster.
    for (const Seg& s : segs) {
        minX = std::min({minX, s.ax - r - 1, s.bx - r - 1});
        minY = std::min({minY, s.ay - r - 1, s.by - r - 1});
        maxX = std::max({maxX, s.ax + r + 1, s.bx + r + 1});
        maxY = std::max({maxY, s.ay + r + 1, s.by + r + 1});
    }
    const int left = bound(std::max<double>(clipL, std::floor(minX)), 0, width);
    const int top = bound(std::max<double>(clipT, std::floor(minY)), 0, height);
    const int right = bound(std::min<double>(clipR, std::ceil(maxX) + 1), 0, width);
    const int bottom = bound(std::min<double>(clipB, std::ceil(maxY) + 1), 0, height);
    // An empty or fully clipped box paints nothing.
    if (left >= right || top >= bottom) return;

    // Step 6: the zeroed mask over the box.
    const int bw = right - left, bh = bottom - top;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(bw) * bh, 0);

    // Step 7: every segment over its own box.
    for (const Seg& s : segs) {
        // Each segment scans only its own padded box, cut to the stroke's box; pixels outside it
        // would get zero coverage anyway.
        const int y0 =
            bound(std::max<double>(top, std::floor(std::min(s.ay, s.by) - r - 1)), top, bottom);
        const int y1 =
            bound(std::min<double>(std::ceil(std::max(s.ay, s.by) + r + 1), bottom), top, bottom);
        const int x0 =
            bound(std::max<double>(left, std::floor(std::min(s.ax, s.bx) - r - 1)), left, right);
        const int x1 =
            bound(std::min<double>(std::ceil(std::max(s.ax, s.bx) + r + 1), right), left, right);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                // t projects the pixel centre onto the segment, clamped to its ends. When q is 0
                // the segment is a point and t stays 0.
                const double dx = s.bx - s.ax, dy = s.by - s.ay, q = dx * dx + dy * dy;
                double t = 0;
                if (q != 0) t = std::clamp(((py - s.ay) * dy + (px - s.ax) * dx) / q, 0.0, 1.0);
                const double ex = px - s.ax - t * dx, ey = py - s.ay - t * dy;
                const double dist = std::sqrt(ex * ex + ey * ey);
                // Coverage is full within r − 0.5 of the segment and zero beyond r + 0.5, linear
                // in between. Example: r = 2 and distance 2 give 0.5, stored as byte 128.
                const double coverage = 0.5 + r - dist;
                // Arithmetic that degenerates to NaN counts as no coverage.
                const double c = std::isnan(coverage) ? 0 : std::clamp(coverage, 0.0, 1.0);
                const auto byte = static_cast<std::uint8_t>(std::round(c * 255));
                auto& m = mask[static_cast<std::size_t>(y - top) * bw + (x - left)];
                // Keeping the largest value means overlaps and self-crossings within one stroke
                // never add up.
                m = std::max(m, byte);
            }
        }
    }

    // Step 8: composite.
    const std::uint32_t k = stroke.Tool == Tool::Highlighter ? 78 : 245;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::uint32_t v = mask[static_cast<std::size_t>(y - top) * bw + (x - left)];
            // The ink alpha is coverage scaled by k and rounded: 255 gives 245, and 128 gives
            // (128·245 + 127)/255 = 123.
            const std::uint32_t w = (v * k + 127) / 255;
            // A pixel whose scaled alpha rounds to zero is left as it is, for the eraser as well.
            if (w == 0) continue;
            auto& px = pixels[static_cast<std::size_t>(y) * width + x];
            if (stroke.Tool == Tool::Eraser) {
                const std::uint32_t A = px >> 24, R = (px >> 16) & 255, G = (px >> 8) & 255,
                                    B = px & 255;
                // Erasing scales every channel, alpha included, by the raw coverage v rounded
                // down, so full coverage clears the pixel to 0.
                px = (A * (255 - v) / 255) << 24 | (R * (255 - v) / 255) << 16 |
                     (G * (255 - v) / 255) << 8 | (B * (255 - v) / 255);
            } else {
                px = overPixel(px, stroke.Color, w);
            }
        }
    }
}

}  // namespace scribolta::ink::reference
