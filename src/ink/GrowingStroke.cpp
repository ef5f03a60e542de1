/*
 * Keeps one coverage byte per raster pixel for the stroke being drawn, and turns that coverage
 * into pixels only where asked. update compares the stroke with what was covered last time. If the
 * stroke only gained points, addSegments covers just the new segments. Any other change goes
 * through startOver, which zeroes the old coverage, reads the anchor's offset, clip and visibility
 * again, and covers every segment. addSegment keeps the larger of old and new coverage and grows
 * bounds_, and composite blends coverage over a base raster with the tool's opacity. update must
 * run, with the same raster size, before composite.
 */
#include "ink/GrowingStroke.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ink/StrokeRasterizer.h"

namespace scribolta::ink {

namespace {

// A pixel bound computed in double, clamped to [lo, hi].
int bound(double v, int lo, int hi) {
    // A NaN bound becomes lo, so a NaN edge gives an empty range and never reaches the cast.
    if (std::isnan(v)) return lo;
    return static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

bool finite(Point p) {
    return std::isfinite(p.X) && std::isfinite(p.Y);
}

// Source-over in premultiplied ARGB: the colour is scaled by weight w, and the old pixel by 255 −
// w, each rounded. For example, full red at w = 128 over a transparent pixel gives alpha 128 and
// red (255·128+127)/255 = 128.
std::uint32_t over(std::uint32_t dst, const InkColor& c, std::uint32_t w) {
    const std::uint32_t A = dst >> 24, R = (dst >> 16) & 255, G = (dst >> 8) & 255, B = dst & 255;
    const std::uint32_t i = 255 - w;
    return (w + (A * i + 127) / 255) << 24 | ((c.R * w + 127) / 255 + (R * i + 127) / 255) << 16 |
           ((c.G * w + 127) / 255 + (G * i + 127) / 255) << 8 |
           ((c.B * w + 127) / 255 + (B * i + 127) / 255);
}

// Scales all four channels, alpha included, by (255 − v)/255, truncated: v = 255 clears the pixel
// and v = 0 leaves it as it was.
std::uint32_t erase(std::uint32_t dst, std::uint32_t v) {
    const std::uint32_t A = dst >> 24, R = (dst >> 16) & 255, G = (dst >> 8) & 255, B = dst & 255;
    return (A * (255 - v) / 255) << 24 | (R * (255 - v) / 255) << 16 | (G * (255 - v) / 255) << 8 |
           (B * (255 - v) / 255);
}

}  // namespace

// An empty box adds nothing to a union, whatever its coordinates hold.
PixelBox PixelBox::united(const PixelBox& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
}

// The anchor is copied by value. A later move, hide or clip of the shared anchor therefore makes
// the poses differ, and update starts over.
GrowingStroke::Pose GrowingStroke::poseOf(const Stroke& stroke) {
    Pose pose{stroke.Tool, stroke.Color, stroke.Width, stroke.anchor != nullptr, {}};
    if (stroke.anchor) pose.anchor = *stroke.anchor;
    return pose;
}

// Zeroes only the rows and columns inside bounds_. That is enough because coverage is kept at 0
// everywhere outside bounds_.
void GrowingStroke::reset() {
    for (int y = bounds_.top; y < bounds_.bottom; ++y)
        std::memset(coverage_.data() + static_cast<std::size_t>(y) * width_ + bounds_.left, 0,
                    static_cast<std::size_t>(bounds_.right - bounds_.left));
    bounds_ = {};
    started_ = false;
    hidden_ = false;
    points_ = 0;
}

PixelBox GrowingStroke::update(const Stroke& stroke, int width, int height) {
    const Pose pose = poseOf(stroke);
    const auto& pts = stroke.Points;
    // Only the last covered point is compared, so earlier points are taken as unchanged. Example:
    // 3 points were covered and the stroke now has 5 with the same third point, so it grows from
    // point 3.
    bool grows = started_ && width == width_ && height == height_ && pose == pose_ &&
                 pts.size() >= points_ && points_ > 0 && pts[points_ - 1] == lastPoint_;
    // A lone first point was covered as a dot; the stroke paints no dot once
    // it has a segment, so it starts over rather than keep the dot's bytes.
    if (points_ == 1 && pts.size() > 1) grows = false;
    // An arrow's head moves with its tip: its few segments are made again.
    if (!grows || (stroke.Tool == Tool::Arrow && pts.size() >= 2)) {
        // If an arrow is unchanged, nothing is returned. If it gained points, it starts over. The
        // old bounds are joined to the new ones so that the old head's pixels are composited
        // again.
        if (grows && pts.size() == points_) return {};
        PixelBox before = bounds_;
        startOver(stroke, width, height);
        return before.united(bounds_);
    }
    if (pts.size() == points_) return {};
    std::size_t from = points_;
    points_ = pts.size();
    lastPoint_ = pts.back();
    // Any new non-finite point forces a restart, and that restart hides the whole stroke. The
    // returned box still covers the old coverage so that it gets cleared.
    for (std::size_t i = from; i < pts.size(); ++i)
        if (!finite(pts[i])) {
            PixelBox before = bounds_;
            startOver(stroke, width, height);
            return before.united(bounds_);
        }
    // A hidden stroke still counts its points, so later calls keep growing instead of restarting.
    if (hidden_) return {};
    return addSegments(stroke, from);
}

void GrowingStroke::startOver(const Stroke& stroke, int width, int height) {
    // A new size means a fresh zeroed buffer. bounds_ is emptied first so that reset does not walk
    // old bounds over the new buffer.
    if (width != width_ || height != height_) {
        width_ = std::max(width, 0);
        height_ = std::max(height, 0);
        coverage_.assign(static_cast<std::size_t>(width_) * height_, 0);
        bounds_ = {};
    }
    reset();
    started_ = true;
    pose_ = poseOf(stroke);
    points_ = stroke.Points.size();
    if (points_ > 0) lastPoint_ = stroke.Points.back();

    // Anchor clips are 64-bit and may reach past the raster. They are clamped into it: MinX −50
    // and MaxX 5000 on a raster 1920 wide become 0..1920.
    long long clipL = 0, clipT = 0, clipR = width_, clipB = height_;
    offsetX_ = offsetY_ = 0;
    if (stroke.anchor) {
        hidden_ = !stroke.anchor->visible;
        offsetX_ = stroke.anchor->offset.X;
        offsetY_ = stroke.anchor->offset.Y;
        clipL = std::max<long long>(stroke.anchor->clip.MinX, 0);
        clipT = std::max<long long>(stroke.anchor->clip.MinY, 0);
        clipR = std::min<long long>(stroke.anchor->clip.MaxX, width_);
        clipB = std::min<long long>(stroke.anchor->clip.MaxY, height_);
    }
    clip_ = {static_cast<int>(std::clamp<long long>(clipL, 0, width_)),
             static_cast<int>(std::clamp<long long>(clipT, 0, height_)),
             static_cast<int>(std::clamp<long long>(clipR, 0, width_)),
             static_cast<int>(std::clamp<long long>(clipB, 0, height_))};
    // Text notes are never drawn as a growing stroke; a stroke with a
    // coordinate or width that is not finite paints nothing at all.
    hidden_ = hidden_ || stroke.Tool == Tool::Text || !std::isfinite(stroke.Width) ||
              !std::all_of(stroke.Points.begin(), stroke.Points.end(), finite) || width_ == 0 ||
              height_ == 0;
    // Width 4 gives radius 2. Widths below 1 still give a hairline of radius 0.5.
    radius_ = std::max(0.5, stroke.Width * 0.5);
    if (!hidden_) addSegments(stroke, 0);
}

PixelBox GrowingStroke::addSegments(const Stroke& stroke, std::size_t fromPoint) {
    const auto& pts = stroke.Points;
    // Stored points are relative to the anchor, and the offset turns them into raster coordinates.
    auto at = [&](std::size_t i) { return Point{pts[i].X + offsetX_, pts[i].Y + offsetY_}; };
    PixelBox changed;
    if (pts.empty()) return changed;
    // An arrow's shaft runs from its first point to its last, and any points between are ignored.
    // Head length h = min(0.45·L, max(15, 4·width)): for L = 100 and width 4, h = 16, and the two
    // wings end 16 pixels back along the shaft and 8 to each side.
    if (stroke.Tool == Tool::Arrow && pts.size() >= 2) {
        const Point P0 = at(0), P1 = at(pts.size() - 1);
        const double dx = P1.X - P0.X, dy = P1.Y - P0.Y;
        const double L = std::sqrt(dx * dx + dy * dy);
        changed = addSegment(P0, P1);
        if (L > 5) {
            const double ux = dx / L, uy = dy / L;
            const double h = std::min(0.45 * L, std::max(15.0, 4 * stroke.Width));
            const double k = h / 2;
            const double Bx = P1.X - ux * h, By = P1.Y - uy * h;
            changed = changed.united(addSegment(P1, {Bx + uy * k, By - ux * k}));
            changed = changed.united(addSegment(P1, {Bx - uy * k, By + ux * k}));
        }
        return changed;
    }
    // A single point is a zero-length segment, which covers a round dot.
    if (pts.size() == 1) return addSegment(at(0), at(0));
    // Segments between consecutive points, from the last point already
    // covered on. A first point drawn alone as a dot lies inside the segment
    // that follows it, so its coverage can stay.
    for (std::size_t i = fromPoint == 0 ? 0 : fromPoint - 1; i + 1 < pts.size(); ++i)
        changed = changed.united(addSegment(at(i), at(i + 1)));
    return changed;
}

// Covers a capsule: each pixel centre gets 0.5 + r − distance to the segment, clamped to 0..1.
// With r = 2, distances up to 1.5 give 255, distance 2 gives 128, and 2.5 or more give 0. The box
// is the segment widened by r + 1 and cut to the clip.
PixelBox GrowingStroke::addSegment(Point a, Point b) {
    const double r = radius_;
    if (!finite(a) || !finite(b)) return {};
    const int y0 = bound(std::max<double>(clip_.top, std::floor(std::min(a.Y, b.Y) - r - 1)),
                         clip_.top, clip_.bottom);
    const int y1 = bound(std::min<double>(std::ceil(std::max(a.Y, b.Y) + r + 1), clip_.bottom),
                         clip_.top, clip_.bottom);
    const int x0 = bound(std::max<double>(clip_.left, std::floor(std::min(a.X, b.X) - r - 1)),
                         clip_.left, clip_.right);
    const int x1 = bound(std::min<double>(std::ceil(std::max(a.X, b.X) + r + 1), clip_.right),
                         clip_.left, clip_.right);
    PixelBox box{x0, y0, x1, y1};
    // An empty box leaves bounds_ untouched, for example when the clip excludes the segment.
    if (box.empty()) return {};
    const double dx = b.X - a.X, dy = b.Y - a.Y, q = dx * dx + dy * dy;
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = coverage_.data() + static_cast<std::size_t>(y) * width_;
        const double py = y + 0.5;
        for (int x = x0; x < x1; ++x) {
            const double px = x + 0.5;
            double t = 0;
            // If a equals b, t stays 0 and the distance is to the point a.
            if (q != 0) t = std::clamp(((py - a.Y) * dy + (px - a.X) * dx) / q, 0.0, 1.0);
            const double ex = px - a.X - t * dx, ey = py - a.Y - t * dy;
            const double c = std::clamp(0.5 + r - std::sqrt(ex * ex + ey * ey), 0.0, 1.0);
            // Taking the maximum rather than a sum keeps joints between segments from getting
            // darker.
            row[x] = std::max(row[x], static_cast<std::uint8_t>(std::round(c * 255)));
        }
    }
    bounds_ = bounds_.united(box);
    return box;
}

// Writes only inside the given area. Pixels of out outside it are left as they were.
void GrowingStroke::composite(std::span<std::uint32_t> out, std::span<const std::uint32_t> base,
                              const PixelBox& area) const {
    const std::size_t size = static_cast<std::size_t>(width_) * height_;
    // Does nothing unless both rasters match the size last given to update.
    if (out.size() != size || base.size() != size) return;
    const PixelBox a{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, width_),
                     std::min(area.bottom, height_)};
    if (a.empty()) return;
    const std::uint32_t k = pose_.tool == Tool::Highlighter ? kHighlighterOpacity : kInkOpacity;
    const bool eraser = pose_.tool == Tool::Eraser;
    for (int y = a.top; y < a.bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * width_;
        // The base is copied first, so compositing the same area twice does not stack ink.
        std::copy(base.begin() + row + a.left, base.begin() + row + a.right,
                  out.begin() + row + a.left);
        if (y < bounds_.top || y >= bounds_.bottom) continue;
        const int from = std::max(a.left, bounds_.left), to = std::min(a.right, bounds_.right);
        for (int x = from; x < to; ++x) {
            const std::uint32_t v = coverage_[row + x];
            // The tool's opacity scales coverage. The eraser then erases by the raw coverage v,
            // and the opacity only decides whether the pixel is touched at all.
            const std::uint32_t w = (v * k + 127) / 255;
            if (w == 0) continue;
            out[row + x] = eraser ? erase(out[row + x], v) : over(out[row + x], pose_.color, w);
        }
    }
}

}  // namespace scribolta::ink
