/*
 * Paints strokes onto a premultiplied 32-bit raster and measures where their ink lies. paintStroke
 * first works out the stroke's frame: the whole raster, or an anchor's clip rectangle plus its
 * offset. Text notes then go straight to the mask blender. Every other tool goes through
 * strokeSegments, which turns points into round-capped segments, and then to paintRows with the
 * segments' padded pixel box and a flag saying whether coordinates are small enough for fast
 * estimates. paintTextMaskClipped reaches the same mask blender with the caller's rectangle
 * instead of an anchor, and inkBounds only measures stored points.
 */
#include "ink/StrokeRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "ink/detail/RasterGeometry.h"
#include "ink/detail/RasterPath.h"
#include "ink/detail/RowCompositor.h"
#include "ink/detail/RowPainter.h"

namespace scribolta::ink {
namespace {

using namespace detail;

// Where a stroke may paint and by how much its points move: the raster, or
// for an anchored stroke the anchor's clip within the raster and its offset.
// False when nothing may be painted.
bool strokeFrame(const Stroke& stroke, int width, int height, PixelBox& clip, Point& offset) {
    // An unanchored stroke may paint anywhere on the raster, with its points unshifted.
    clip = {0, 0, width, height};
    offset = {};
    if (!stroke.anchor) return true;
    const inkAnchor& anchor = *stroke.anchor;
    if (!anchor.visible) return false;
    offset = anchor.offset;
    // A huge but finite offset passes here; a point plus offset that overflows is rejected later,
    // point by point.
    if (!std::isfinite(offset.X) || !std::isfinite(offset.Y)) return false;
    // Each bound is clamped in 64 bits into [0, width] or [0, height], so a clip past the raster
    // is cut to it and one wholly outside becomes empty. Example: MinX −50 and MaxX 5000 on a
    // 1920-wide raster give left 0 and right 1920.
    clip.left = static_cast<int>(std::clamp<std::int64_t>(anchor.clip.MinX, 0, width));
    clip.top = static_cast<int>(std::clamp<std::int64_t>(anchor.clip.MinY, 0, height));
    clip.right = static_cast<int>(std::clamp<std::int64_t>(anchor.clip.MaxX, 0, width));
    clip.bottom = static_cast<int>(std::clamp<std::int64_t>(anchor.clip.MaxY, 0, height));
    return !clip.empty();
}

// The segments of a stroke in raster coordinates; empty when a coordinate is
// not finite.
std::vector<Segment> strokeSegments(const Stroke& stroke, Point offset) {
    const auto& pts = stroke.Points;
    for (const Point& p : pts) {
        // The sum is tested rather than the point alone, because a finite point plus a finite
        // offset can overflow to infinity.
        if (!std::isfinite(p.X + offset.X) || !std::isfinite(p.Y + offset.Y)) return {};
    }
    auto at = [&](std::size_t i) { return Point{pts[i].X + offset.X, pts[i].Y + offset.Y}; };
    std::vector<Segment> segments;
    // A lone point becomes a zero-length segment; its squared length of 0 makes coverageByte
    // measure plain distance to the point, so it paints a round dot.
    if (pts.size() == 1) {
        const Point p = at(0);
        segments.emplace_back(p.X, p.Y, p.X, p.Y);
    } else if (stroke.Tool == Tool::Arrow) {
        const Point p0 = at(0), p1 = at(pts.size() - 1);
        segments.emplace_back(p0.X, p0.Y, p1.X, p1.Y);
        const double dx = p1.X - p0.X, dy = p1.Y - p0.Y;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length > 5) {
            const double ux = dx / length, uy = dy / length;
            // The head is at least 15 pixels or four stroke widths long, but never more than 45%
            // of the shaft. Example: (0,0) to (100,0) with Width 2 gives head = min(45, max(15,
            // 8)) = 15, base (85, 0) and wings ending at (85, −7.5) and (85, 7.5).
            const double head = std::min(0.45 * length, std::max(15.0, 4 * stroke.Width));
            const double half = head / 2;
            const double baseX = p1.X - ux * head, baseY = p1.Y - uy * head;
            // (uy, −ux) is the shaft's unit normal, so the two wings end half a head length on
            // either side of the base point.
            segments.emplace_back(p1.X, p1.Y, baseX + uy * half, baseY - ux * half);
            segments.emplace_back(p1.X, p1.Y, baseX - uy * half, baseY + ux * half);
        }
    } else {
        segments.reserve(pts.size() - 1);
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const Point a = at(i - 1), b = at(i);
            segments.emplace_back(a.X, a.Y, b.X, b.Y);
        }
    }
    // Arrow arithmetic on finite input can still overflow (dx, then length, then ux as NaN), so
    // the derived end points are checked again.
    for (const Segment& s : segments) {
        if (!std::isfinite(s.ax) || !std::isfinite(s.ay) || !std::isfinite(s.bx) ||
            !std::isfinite(s.by))
            return {};
    }
    return segments;
}

// Gives the flag passed to paintRows: true only when the radius and every end point coordinate are
// at most kFastLimit in magnitude.
bool withinFastLimit(const std::vector<Segment>& segments, double r) {
    if (r > kFastLimit) return false;
    for (const Segment& s : segments) {
        if (std::abs(s.ax) > kFastLimit || std::abs(s.ay) > kFastLimit ||
            std::abs(s.bx) > kFastLimit || std::abs(s.by) > kFastLimit)
            return false;
    }
    return true;
}

bool rasterOK(std::span<const std::uint32_t> pixels, int width, int height) {
    // The product is taken in size_t, so a large width × height cannot overflow int.
    return width > 0 && height > 0 &&
           pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Blends a text mask whose top-left corner is at (originX, originY), before
// truncation, inside clip (already within the raster).
void paintMask(std::span<std::uint32_t> pixels, int width, const PixelBox& clip, double originX,
               double originY, const Stroke& stroke) {
    // The mask is used only when both dimensions are positive and multiply to exactly its byte
    // count.
    if (stroke.MaskWidth < 1 || stroke.MaskHeight < 1) return;
    const auto maskWidth = static_cast<std::uint64_t>(stroke.MaskWidth);
    const auto maskHeight = static_cast<std::uint64_t>(stroke.MaskHeight);
    if (maskWidth > stroke.Mask.size() || maskHeight > stroke.Mask.size() ||
        maskWidth * maskHeight != stroke.Mask.size())
        return;
    // Corners this far out cannot overlap any raster (and could not be
    // converted to integers).
    constexpr double kFar = 4e18;
    if (!(std::abs(originX) < kFar) || !(std::abs(originY) < kFar)) return;
    // trunc rounds toward zero: an origin of −0.7 maps to column 0 and one of 2.9 to column 2.
    const auto ox = static_cast<std::int64_t>(std::trunc(originX));
    const auto oy = static_cast<std::int64_t>(std::trunc(originY));
    // Only the overlap of the clip and the mask's rectangle is painted; when they do not meet, x0
    // ≥ x1 or y0 ≥ y1 and the loops do nothing.
    const std::int64_t x0 = std::max<std::int64_t>(clip.left, ox);
    const std::int64_t y0 = std::max<std::int64_t>(clip.top, oy);
    const std::int64_t x1 = std::min<std::int64_t>(clip.right, ox + stroke.MaskWidth);
    const std::int64_t y1 = std::min<std::int64_t>(clip.bottom, oy + stroke.MaskHeight);
    const std::uint32_t cr = stroke.Color.R, cg = stroke.Color.G, cb = stroke.Color.B;
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint8_t* src = stroke.Mask.data() + (y - oy) * stroke.MaskWidth;
        std::uint32_t* dst = pixels.data() + y * width;
        for (std::int64_t x = x0; x < x1; ++x) {
            const std::uint32_t m = src[x - ox];
            // Mask bytes serve directly as alpha, without scaling by kInkOpacity, and zero bytes
            // leave the pixel untouched.
            if (m != 0) dst[x] = over(dst[x], cr, cg, cb, m);
        }
    }
}

}  // namespace

void paintTextMaskClipped(std::span<std::uint32_t> pixels, int width, int height, int minX,
                          int minY, int maxX, int maxY, const Stroke& stroke) {
    // The caller's rectangle, clamped to the raster, is the only clip here; no anchor clip or
    // offset is applied.
    if (stroke.Points.empty() || !rasterOK(pixels, width, height)) return;
    const PixelBox clip{std::clamp(minX, 0, width), std::clamp(minY, 0, height),
                        std::clamp(maxX, 0, width), std::clamp(maxY, 0, height)};
    if (clip.empty()) return;
    paintMask(pixels, width, clip, stroke.Points[0].X, stroke.Points[0].Y, stroke);
}

void paintStroke(std::span<std::uint32_t> pixels, int width, int height, const Stroke& stroke) {
    if (stroke.Points.empty() || !rasterOK(pixels, width, height)) return;
    PixelBox clip;
    Point offset;
    if (!strokeFrame(stroke, width, height, clip, offset)) return;

    // Text uses only its first point and its mask, and ignores Width, so the width is checked only
    // after this branch.
    if (stroke.Tool == Tool::Text) {
        paintMask(pixels, width, clip, stroke.Points[0].X + offset.X, stroke.Points[0].Y + offset.Y,
                  stroke);
        return;
    }

    if (!std::isfinite(stroke.Width)) return;
    const std::vector<Segment> segments = strokeSegments(stroke, offset);
    if (segments.empty()) return;
    // The radius is half the width but never below 0.5, so a zero-width stroke still paints with
    // radius 0.5.
    const double r = std::max(0.5, stroke.Width * 0.5);

    // Every end point's box is widened by r + 1 pixels, enough for any pixel whose centre lies
    // within r + 0.5 of the path.
    double minX = kInfinity, minY = kInfinity, maxX = -kInfinity, maxY = -kInfinity;
    for (const Segment& s : segments) {
        for (const auto& [x, y] : {std::pair{s.ax, s.ay}, std::pair{s.bx, s.by}}) {
            minX = std::min(minX, x - r - 1);
            minY = std::min(minY, y - r - 1);
            maxX = std::max(maxX, x + r + 1);
            maxY = std::max(maxY, y + r + 1);
        }
    }
    // The range is snapped outward and clamped to the frame while still in double, before any
    // integer conversion. Example: a point at (10.3, 4) with Width 4 gives r 2, x from 7.3 to
    // 13.3, and columns 7 ≤ x < 15.
    const IntRange cols = clampRange(std::floor(minX), std::ceil(maxX) + 1, clip.left, clip.right);
    const IntRange rows = clampRange(std::floor(minY), std::ceil(maxY) + 1, clip.top, clip.bottom);
    if (cols.empty() || rows.empty()) return;

    paintRows(pixels, width, PixelBox{cols.lo, rows.lo, cols.hi, rows.hi}, segments, r,
              withinFastLimit(segments, r), stroke);
}

InkBounds inkBounds(std::span<const Stroke> strokes) {
    InkBounds b{kInfinity, kInfinity, -kInfinity, -kInfinity};
    for (const Stroke& s : strokes) {
        // Each point is padded by half the stroke width plus 3, with no anchor offset applied.
        const double pad = s.Width * 0.5 + 3;
        for (const Point& p : s.Points) {
            b.minX = std::min(b.minX, p.X - pad);
            b.minY = std::min(b.minY, p.Y - pad);
            b.maxX = std::max(b.maxX, p.X + pad);
            b.maxY = std::max(b.maxY, p.Y + pad);
            // A text mask extends right and down from its point, so only the maximum corner grows,
            // by the mask size plus 3.
            if (s.Tool == Tool::Text) {
                b.maxX = std::max(b.maxX, p.X + static_cast<double>(s.MaskWidth) + 3);
                b.maxY = std::max(b.maxY, p.Y + static_cast<double>(s.MaskHeight) + 3);
            }
        }
    }
    return b;
}

}  // namespace scribolta::ink
