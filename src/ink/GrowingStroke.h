#pragma once
// The stroke being drawn, kept as coverage that grows with it. Painting the
// whole stroke again for every frame costs more the longer it gets; this
// adds only the segments that new points bring and composites only where
// they changed coverage. The pixels are exactly those paintStroke gives for
// the same stroke.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ink/Stroke.h"

namespace scribolta::ink {

// Pixels left ≤ x < right, top ≤ y < bottom.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    PixelBox united(const PixelBox& o) const;
    bool operator==(const PixelBox&) const = default;
};

class GrowingStroke {
  public:
    // Brings the coverage up to `stroke` on a width × height raster and
    // returns the pixels whose coverage may have changed. Points appended
    // since the last call add their segments; any other change to the stroke
    // (an arrow's moving tip, another anchor pose, a new stroke) starts over.
    PixelBox update(const Stroke& stroke, int width, int height);

    // Writes base composited with the stroke into out, inside `area`. Both
    // rasters hold width × height pixels, as given to update.
    void composite(std::span<std::uint32_t> out, std::span<const std::uint32_t> base,
                   const PixelBox& area) const;

    // Every pixel the stroke has covered since it started.
    PixelBox bounds() const { return bounds_; }

    // Forgets the stroke; the coverage buffer stays for the next one.
    void reset();

  private:
    struct Pose {
        Tool tool = Tool::Mouse;
        InkColor color;
        double width = 0;
        bool anchored = false;
        inkAnchor anchor;
        bool operator==(const Pose&) const = default;
    };
    static Pose poseOf(const Stroke& stroke);

    void startOver(const Stroke& stroke, int width, int height);
    PixelBox addSegment(Point a, Point b);
    PixelBox addSegments(const Stroke& stroke, std::size_t fromPoint);

    std::vector<std::uint8_t> coverage_;  // width × height, 0 outside bounds_
    int width_ = 0, height_ = 0;
    Pose pose_;
    bool started_ = false;
    bool hidden_ = false;  // anchored to content that is out of view
    std::size_t points_ = 0;
    Point lastPoint_;
    double radius_ = 0.5;
    double offsetX_ = 0, offsetY_ = 0;
    PixelBox clip_;
    PixelBox bounds_;
};

}  // namespace scribolta::ink
