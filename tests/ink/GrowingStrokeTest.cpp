// The growing stroke against painting the whole stroke again: after every
// update, compositing only the area it reports must leave exactly the
// pixels that paintStroke gives for the stroke so far.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "ReferenceRasterizer.h"
#include "ink/GrowingStroke.h"

namespace scribolta::ink {
namespace {

using Raster = std::vector<std::uint32_t>;

constexpr int W = 160, H = 120;

// A base raster with some ink on it, so that the eraser and translucent
// tools composite over something.
Raster baseRaster() {
    Raster base(W * H, 0);
    Stroke under;
    under.Tool = Tool::Marker;
    under.Width = 30;
    under.Color = {20, 200, 90};
    under.Points = {{10, 60}, {150, 60}};
    reference::paintStroke(base, W, H, under);
    return base;
}

Raster expected(const Raster& base, const Stroke& stroke) {
    Raster r = base;
    reference::paintStroke(r, W, H, stroke);
    return r;
}

// Follows the stroke as the overlay does: update, then composite only what
// changed into the frame shown so far.
struct Follower {
    explicit Follower(const Raster& base) : base(base), frame(base) {}
    void step(const Stroke& stroke) {
        PixelBox changed = growing.update(stroke, W, H);
        growing.composite(frame, base, changed);
        ++steps;
    }
    const Raster& base;
    Raster frame;
    GrowingStroke growing;
    int steps = 0;
};

TEST(GrowingStroke, SeededStrokesMatchWholePaintingAfterEveryPoint) {
    const Raster base = baseRaster();
    const Tool tools[] = {Tool::Chalk, Tool::Highlighter, Tool::Pencil, Tool::Marker,
                          Tool::Pen,   Tool::Brush,       Tool::Eraser, Tool::Arrow};
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> coord(-20, 180), step(-9, 9), width(0.5, 40);
    int checkedWithInk = 0;
    for (int round = 0; round < 60; ++round) {
        Stroke s;
        s.Tool = tools[round % std::size(tools)];
        s.Width = width(rng);
        s.Color = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                   static_cast<std::uint8_t>(rng())};
        // Every third stroke is bound to content, clipped to a window.
        if (round % 3 == 2) {
            s.anchor = std::make_shared<inkAnchor>();
            s.anchor->visible = true;
            s.anchor->offset = {step(rng), step(rng)};
            s.anchor->clip = {20, 15, 140, 100};
        }
        Follower f(base);
        Point p{coord(rng), coord(rng)};
        for (int i = 0; i < 25; ++i) {
            if (s.Tool == Tool::Arrow && s.Points.size() >= 2)
                s.Points[1] = p;  // the arrow's tip follows the pointer
            else
                s.Points.push_back(p);
            f.step(s);
            // Sometimes the anchor moves with scrolled content mid-stroke.
            if (s.anchor && i == 12) {
                s.anchor->offset.Y += 7;
                f.step(s);
            }
            ASSERT_EQ(f.frame, expected(base, s)) << "round " << round << " point " << i;
            checkedWithInk += f.frame != base;
            p = {p.X + step(rng), p.Y + step(rng)};
        }
    }
    EXPECT_GT(checkedWithInk, 500);  // the strokes did reach the raster
}

TEST(GrowingStroke, ChangesThatAreNotAppendsStartOver) {
    const Raster base = baseRaster();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    Stroke s;
    s.Tool = Tool::Chalk;
    s.Width = 6;
    s.Color = {200, 30, 30};
    s.Points = {{30, 30}, {60, 40}, {90, 30}};
    Follower f(base);
    f.step(s);

    struct Case {
        const char* name;
        void (*change)(Stroke&);
    };
    const Case cases[] = {
        {"last point moved",
         [](Stroke& s) {
             s.Points.back() = {95, 80};
         }},
        {"points taken away", [](Stroke& s) { s.Points.resize(2); }},
        {"wider", [](Stroke& s) { s.Width = 14; }},
        {"other colour",
         [](Stroke& s) {
             s.Color = {0, 0, 255};
         }},
        {"anchor hidden",
         [](Stroke& s) {
             s.anchor = std::make_shared<inkAnchor>();
             s.anchor->visible = false;
         }},
        {"anchor shown again",
         [](Stroke& s) {
             s.anchor->visible = true, s.anchor->clip = {0, 0, W, H};
         }},
        {"a point that is not a number",
         [](Stroke& s) {
             s.Points.push_back({kNaN, 10});
         }},
        {"a new stroke",
         [](Stroke& s) {
             s.anchor.reset();
             s.Points = {{120, 100}};
         }},
        {"its second point",
         [](Stroke& s) {
             s.Points.push_back({130, 90});
         }},
    };
    for (const auto& c : cases) {
        c.change(s);
        f.step(s);
        EXPECT_EQ(f.frame, expected(base, s)) << c.name;
    }
    // Nothing changed: nothing to composite.
    EXPECT_TRUE(f.growing.update(s, W, H).empty());
    // After a reset the stroke's pixels come back from the base alone.
    PixelBox was = f.growing.bounds();
    f.growing.reset();
    f.growing.composite(f.frame, base, was);
    EXPECT_EQ(f.frame, base);
}

}  // namespace
}  // namespace scribolta::ink
