// The overlay: presenting only what changed, pixel-exact painting, input.
#include <gmock/gmock.h>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QWheelEvent>
#include <QWindow>
#include <vector>

#include "platform/qt/QtOverlay.h"
#include "platform/qt/WindowStack.h"
#include "platform_qt/Support.h"

namespace scribolta::platform::qt {
namespace {

using ::testing::ElementsAre;
using testing::processEventsUntil;
using testing::Recorder;

// The raster size used by every overlay test.
constexpr int W = 200, H = 120;

// Builds a deterministic premultiplied frame whose alpha cycles with the index. With seed 0, pixel
// 1 has a = 7, c = 3 and a/3 = 2, giving 0x07030203. The seeds used here (0, 1, 5, 99) differ mod
// 256, so two frames differ at every pixel. That lets the tests tell which pixels were copied.
std::vector<std::uint32_t> frame(std::uint32_t seed) {
    std::vector<std::uint32_t> pixels(W * H);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Valid premultiplied pixels: colour channels never above alpha.
        std::uint32_t a = (i * 7 + seed) & 0xFF;
        std::uint32_t c = a / 2;
        pixels[i] = a << 24 | c << 16 | (a / 3) << 8 | c;
    }
    return pixels;
}

// Collects the regions of the paint events the widget receives.
class PaintSpy : public QObject {
  public:
    QRegion painted;
    // Returns false so the widget still handles the paint. The spy only adds up the regions that
    // were asked to repaint.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

class QtOverlayTest : public ::testing::Test {
  protected:
    // The recorder is attached before any input can arrive. The spy is installed after `show`, and
    // the tests clear `painted` before each measurement.
    QtOverlayTest() {
        hub.attach(&recorder);
        overlay.setGeometry({0, 0, W, H});
        overlay.show();
        widget().installEventFilter(&spy);
    }
    OverlayWidget& widget() { return overlay.widget(); }
    // Reads the widget's backing image as raw 32-bit words, in the same layout `frame` produces.
    // This allows word-by-word comparison.
    const std::uint32_t* imagePixels() {
        return reinterpret_cast<const std::uint32_t*>(widget().image().constBits());
    }

    EventHub hub;
    Recorder recorder;
    WindowStack stack;
    QtOverlay overlay{hub, stack};
    PaintSpy spy;
};

TEST_F(QtOverlayTest, PresentCopiesAndRepaintsOnlyTheChangedRectangle) {
    auto first = frame(0), second = frame(99);
    // The first present covers the whole raster. The test waits for its paint and then clears the
    // spy, so only the second present's repaint is measured.
    ASSERT_TRUE(overlay.present(first, W, H, {0, 0, W, H}));
    processEventsUntil([&] { return !spy.painted.isEmpty(); });
    spy.painted = {};

    // Rect reads as left, top, right, bottom with exclusive right and bottom edges. {30, 40, 90,
    // 60} is expected to repaint QRegion(30, 40, 60, 20), that is x 30..89 and y 40..59.
    const Rect changed{30, 40, 90, 60};
    ASSERT_TRUE(overlay.present(second, W, H, changed));
    processEventsUntil([&] { return !spy.painted.isEmpty(); });
    EXPECT_EQ(spy.painted, QRegion(30, 40, 60, 20));

    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // `contains` uses the same exclusive edges. Pixels inside must come from `second`, and
            // every other pixel must still hold `first`.
            bool inside = changed.contains({x, y});
            ASSERT_EQ(imagePixels()[y * W + x], (inside ? second : first)[y * W + x])
                << x << "," << y;
        }
}

TEST_F(QtOverlayTest, PaintingShowsTheGivenPixelsUnblended) {
    auto pixels = frame(5);
    ASSERT_TRUE(overlay.present(pixels, W, H, {0, 0, W, H}));
    QImage shown(W, H, QImage::Format_ARGB32_Premultiplied);
    // Anything left in the target must be replaced, not blended with.
    shown.fill(0xFF00FF00);
    // Rendering onto an opaque green target: translucent pixels blended onto it would pick up
    // green, so exact equality proves a straight copy.
    widget().render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(reinterpret_cast<const std::uint32_t*>(shown.constScanLine(y))[x],
                      pixels[y * W + x])
                << x << "," << y;
}

TEST_F(QtOverlayTest, ChangedRectangleIsClippedToTheRaster) {
    auto first = frame(0), second = frame(1);
    ASSERT_TRUE(overlay.present(first, W, H, {0, 0, W, H}));
    // {-50, -50, 10, 10} clips to x 0..9 and y 0..9, so pixel 0 changes but pixel 10 (x = 10)
    // keeps `first`. The next rectangle clips to the last 5×5 corner, which includes the final
    // pixel.
    ASSERT_TRUE(overlay.present(second, W, H, {-50, -50, 10, 10}));
    ASSERT_TRUE(overlay.present(second, W, H, {W - 5, H - 5, W + 100, H + 100}));
    EXPECT_EQ(imagePixels()[0], second[0]);
    EXPECT_EQ(imagePixels()[10], first[10]);
    EXPECT_EQ(imagePixels()[W * H - 1], second[W * H - 1]);
}

TEST_F(QtOverlayTest, NewSizeTakesTheWholeRaster) {
    auto first = frame(0);
    // The first present of a size copies the whole raster even though only a 1×1 rectangle is
    // marked changed.
    ASSERT_TRUE(overlay.present(first, W, H, {0, 0, 1, 1}));
    EXPECT_EQ(widget().image().size(), QSize(W, H));
    EXPECT_EQ(imagePixels()[W * H - 1], first[W * H - 1]);
}

TEST_F(QtOverlayTest, TooFewPixelsAreRefused) {
    std::vector<std::uint32_t> shortFrame(W * H - 1);
    // One pixel short of W*H is refused. A zero width is refused too.
    EXPECT_FALSE(overlay.present(shortFrame, W, H, {0, 0, W, H}));
    EXPECT_FALSE(overlay.present(shortFrame, 0, H, {0, 0, W, H}));
}

TEST_F(QtOverlayTest, LeftButtonInputBecomesOverlayEvents) {
    // Builds a mouse event with both local and global positions and delivers it straight to the
    // widget, without a real window system.
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, widget().mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget(), &event);
    };
    send(QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {12, 21}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {13, 22}, Qt::LeftButton, Qt::NoButton);
    send(QEvent::MouseMove, {14, 23}, Qt::NoButton, Qt::NoButton);
    // Other buttons draw nothing.
    send(QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton, Qt::NoButton);
    QWheelEvent wheel({30, 40}, widget().mapToGlobal(QPointF(30, 40)), {}, {-120, 0}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget(), &wheel);

    // A move with the left button held gets " left", and a move with no button gets nothing.
    // Right-button presses produce no events. The horizontal angle delta of -120 is expected as
    // "hwheel 30,40 120".
    EXPECT_THAT(recorder.log, ElementsAre("down 10,20", "move 12,21 left", "up 13,22", "move 14,23",
                                          "hwheel 30,40 120"));
}

TEST_F(QtOverlayTest, ReleasingTheCaptureReportsItsLossOnce) {
    // One capture followed by two releases must log "lost" only once.
    overlay.captureMouse();
    overlay.releaseMouse();
    overlay.releaseMouse();
    EXPECT_THAT(recorder.log, ElementsAre("lost"));
}

TEST_F(QtOverlayTest, ClickThroughSetsTheWindowFlagWithoutHidingIt) {
    overlay.setClickThrough(true);
    // The flag is checked on the window handle, and the widget must stay visible in both states.
    EXPECT_TRUE(widget().windowHandle()->flags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(widget().isVisible());
    overlay.setClickThrough(false);
    EXPECT_FALSE(widget().windowHandle()->flags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(widget().isVisible());
}

// Without a compositor only these pixels show, opaque: the near-transparent
// fill of drawing mode must not (the whole screen would turn black), and
// translucent ink is hatched so that what lies below it stays readable.
TEST(VisibleRegionTest, ShowsInkHatchesTranslucentInkAndLeavesOutTheFill) {
    QImage image(50, 40, QImage::Format_ARGB32_Premultiplied);
    // Alpha 1 everywhere: the near-transparent drawing-mode fill, which must never appear in the
    // region.
    image.fill(0x01000000);
    auto paint = [&](QRect r, std::uint32_t v) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                reinterpret_cast<std::uint32_t*>(image.scanLine(y))[x] = v;
    };
    struct Case {
        QRect area;
        std::uint32_t pixel;
        QRegion shown;
    };
    // Alpha 0xFF ink shows fully, as does the alpha 0x61 edge. The alpha 0x4E highlighter shows
    // only on rows divisible by 4 within rows 9..24. The alpha 0x0A pixel at row 8 lies on such a
    // row yet still shows nothing.
    const Case cases[] = {
        {QRect(5, 10, 3, 10), 0xFFFF4155, QRegion(5, 10, 3, 10)},  // ink
        // The highlighter (alpha 78), on rows 12, 16, 20 and 24 only.
        {QRect(20, 9, 10, 16), 0x4E4E1419,
         QRegion(20, 12, 10, 1) + QRegion(20, 16, 10, 1) + QRegion(20, 20, 10, 1) +
             QRegion(20, 24, 10, 1)},
        {QRect(40, 21, 2, 2), 0x61610000, QRegion(40, 21, 2, 2)},  // a mostly opaque soft edge
        {QRect(44, 8, 1, 1), 0x0A0A0000, QRegion()},               // too faint, even on a hatch row
    };
    QRegion all;
    for (const Case& c : cases) {
        paint(c.area, c.pixel);
        // Each case is checked only over its own area, right after painting it.
        EXPECT_EQ(visibleRegion(image, c.area), c.shown) << c.area.x() << "," << c.area.y();
        all += c.shown;
    }
    // Over the whole image the result is the union of the cases, since the background adds
    // nothing.
    EXPECT_EQ(visibleRegion(image, image.rect()), all);
    // The query rectangle clips the result. x 6..10 and y 0..14 meet the ink at x 5..7, y 10..19,
    // leaving x 6..7, y 10..14.
    EXPECT_EQ(visibleRegion(image, QRect(6, 0, 5, 15)), QRegion(6, 10, 2, 5));
    // Identical rows are merged into one rectangle.
    EXPECT_EQ(visibleRegion(image, QRect(0, 0, 10, 40)).rectCount(), 1);
}

}  // namespace
}  // namespace scribolta::platform::qt
