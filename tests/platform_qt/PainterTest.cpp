// The toolbar's painter: the pixels each primitive covers on a QImage.
#include <gmock/gmock.h>

#include <QImage>
#include <QPainter>
#include <functional>

#include "platform/qt/QtPainter.h"
#include "platform_qt/Support.h"

namespace scribolta::platform::qt {
namespace {

// The background colour. Any pixel that differs from it was painted.
constexpr QRgb kWhite = 0xFFFFFFFF;

// Paints on a 100×100 white RGB32 image through a QtPainter wrapping a QPainter. `qp.end()`
// finishes painting before the image is returned.
QImage paint(const std::function<void(Painter&)>& draw) {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter qp(&image);
    QtPainter painter(qp);
    draw(painter);
    qp.end();
    return image;
}

struct Probe {
    int x, y;
    QRgb expected;
};

// Each probe failure names its coordinates, so one bad pixel does not hide the others.
void expectPixels(const QImage& image, std::initializer_list<Probe> probes) {
    for (const Probe& p : probes)
        EXPECT_EQ(image.pixel(p.x, p.y), p.expected) << "at " << p.x << "," << p.y;
}

TEST(QtPainterTest, RoundRectIsFilledOutlinedAndCutAtTheCorners) {
    QImage image = paint([](Painter& p) {
        // The rectangle is left, top, right, bottom with exclusive right and bottom, so columns
        // 10..59 and rows 10..49. The radius is 12, with a red fill and a blue outline.
        p.fillRoundRect({10, 10, 60, 50}, 12, {255, 0, 0}, {0, 0, 255});
    });
    expectPixels(image, {
                            {35, 30, 0xFFFF0000},  // centre: fill
                            {10, 30, 0xFF0000FF},  // left edge: outline
                            {59, 30, 0xFF0000FF},  // last column inside: outline
                            {60, 30, kWhite},      // right edge is exclusive
                            {35, 49, 0xFF0000FF},  // last row inside: outline
                            {35, 50, kWhite},      // bottom edge is exclusive
                            {10, 10, kWhite},      // the corner is rounded off
                            {59, 49, kWhite},
                        });
}

TEST(QtPainterTest, PolylineCoversItsWidthWithFlatEnds) {
    QImage image = paint([](Painter& p) {
        Point line[] = {{10, 50}, {90, 50}, {90, 80}};
        // Width 3 centred on y 50 covers rows 49..51, as the probes check.
        p.polyline(line, {0, 128, 0}, 3);
    });
    // Rows 47 and 53 must stay white. The flat caps leave x 7 before the start and y 84 past the
    // end at y 80 untouched.
    expectPixels(image, {
                            {50, 49, 0xFF008000},
                            {50, 50, 0xFF008000},
                            {50, 51, 0xFF008000},
                            {50, 47, kWhite},  // the pen is 3 pixels wide, no more
                            {50, 53, kWhite},
                            {7, 50, kWhite},  // flat cap: nothing before the first point
                            {90, 65, 0xFF008000},
                            {90, 84, kWhite},  // nor after the last
                        });
}

TEST(QtPainterTest, ImageIsStretchedPixelForPixel) {
    // A 2×2 row-major picture stretched over 20×20 pixels: each source pixel fills a 10×10 block.
    // For example, pixel (0, 0) covers x and y 20..29.
    const std::uint32_t pixels[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF123456};
    QImage image = paint([&](Painter& p) { p.image({20, 20, 40, 40}, pixels, 2, 2); });
    expectPixels(image, {
                            {20, 20, 0xFFFF0000},
                            {29, 29, 0xFFFF0000},
                            {30, 20, 0xFF00FF00},
                            {39, 29, 0xFF00FF00},
                            {20, 30, 0xFF0000FF},
                            {39, 39, 0xFF123456},
                            {40, 40, kWhite},
                            {19, 19, kWhite},
                        });
}

TEST(QtPainterTest, ImageWithTooFewPixelsDrawsNothing) {
    const std::uint32_t pixels[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    // Three words for a 2×2 picture are too few, so nothing is painted.
    QImage image = paint([&](Painter& p) { p.image({20, 20, 40, 40}, pixels, 2, 2); });
    EXPECT_EQ(image.pixel(25, 25), kWhite);
}

TEST(QtPainterTest, CircleIsFilledOnlyWhenAFillIsGiven) {
    const Rgb fill{255, 0, 0};
    // The fill is a pointer: null draws only the outline. With radius 10 the outline passes
    // through (40, 50), and (50, 65) lies outside.
    QImage filled = paint([&](Painter& p) { p.circle({50, 50}, 10, &fill, {0, 0, 0}); });
    QImage ring = paint([&](Painter& p) { p.circle({50, 50}, 10, nullptr, {0, 0, 0}); });
    EXPECT_EQ(filled.pixel(50, 50), 0xFFFF0000u);
    EXPECT_EQ(ring.pixel(50, 50), kWhite);
    EXPECT_EQ(ring.pixel(40, 50), 0xFF000000u);
    EXPECT_EQ(ring.pixel(50, 65), kWhite);
}

TEST(QtPainterTest, TextStaysInsideItsRectangle) {
    QImage image = paint([](Painter& p) {
        p.text({10, 40, 90, 60}, "Scegli uno strumento", {0, 0, 0}, 13, Painter::Align::Left);
    });
    // Counts painted pixels inside [10, 90) × [40, 60) and outside it. The text must leave a mark
    // (more than 20 pixels) and must not spill out.
    int inside = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (image.pixel(x, y) != kWhite)
                (x >= 10 && x < 90 && y >= 40 && y < 60 ? inside : outside)++;
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace scribolta::platform::qt
