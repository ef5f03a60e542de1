#pragma once
// The ink overlay: a frameless, topmost, translucent tool window that shows
// a premultiplied ARGB raster pixel for pixel and turns left-button input
// into overlay events.
//
// Without a compositing manager X shows a translucent window's transparent
// pixels as black, and the server's own fallback for windows with an alpha
// channel does not reliably honour their shape. Then the window is an
// ordinary opaque one whose bounding shape follows the ink (leaving out the
// near-transparent fill of drawing mode, and hatching translucent ink so
// that it stays see-through), ink pixels are shown opaque in their own
// colour, and while the window takes input the pointer is
// grabbed so that presses outside the ink still reach it. The native window
// is made again, with or without alpha, when a compositor starts or stops.

#include <xcb/xcb.h>

#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "platform/Ports.h"

namespace scribolta::platform::qt {

namespace xcb {
class CompositorWatch;
class EventWatch;
}  // namespace xcb

class WindowStack;

// The pixels of `area` that show on a screen without a compositor: mostly
// opaque ink everywhere, translucent ink on one row in four, and never the
// near-transparent fill of drawing mode.
QRegion visibleRegion(const QImage& image, const QRect& area);

class OverlayWidget final : public QWidget {
  public:
    OverlayWidget(EventHub& events, bool translucent);

    // Makes the native window again, with or without an alpha channel; the
    // caller shows it again.
    void rebuild(bool translucent);

    QImage& image() { return image_; }
    // Without a compositor the ink is painted opaque (see the header note).
    void setOpaqueInk(bool on) { opaqueInk_ = on; }
    // The left button and the moves come from the X events themselves (see
    // QtOverlay::pointerEvent); Qt's mouse events for them are ignored, but
    // for those Qt makes from a touch, which X reports as touches only.
    void takePointerFromX() { pointerFromX_ = true; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    bool handles(const QMouseEvent& event) const;

    EventHub& events_;
    QImage image_;
    bool opaqueInk_ = false;
    bool pointerFromX_ = false;
};

class QtOverlay final : public OverlayWindow {
  public:
    QtOverlay(EventHub& events, WindowStack& stack);
    ~QtOverlay() override;

    Result<void> created() const override;
    void setGeometry(const Rect& screenRect) override;
    void show() override;
    void hide() override;
    void raise() override;
    void setClickThrough(bool on) override;
    void setCrossCursor(bool on) override;
    void captureMouse() override;
    void releaseMouse() override;
    bool present(std::span<const std::uint32_t> pixels, int width, int height,
                 const Rect& changed) override;

    OverlayWidget& widget() { return *widget_; }
    bool compositing() const { return compositing_; }
    // The visible shape while no compositor runs, in window pixels.
    const QRegion& inkShape() const { return inkShape_; }

  private:
    // Hints and stacking for a native window that is not mapped yet.
    void prepareWindow();
    void applyInputRegion();
    // True when the event was the overlay's and Qt need not see it.
    bool nativeEvent(const xcb_generic_event_t& event);
    bool pointerEvent(const xcb_generic_event_t& event, xcb_window_t window);
    // A modal dialog keeps input from the overlay.
    bool blockedByModal() const;
    void compositorChanged();
    void updateInkShape(const QRect& area);
    void applyShape();
    void keepPointer();
    // Drawing without a compositor: the overlay holds the pointer.
    bool holdsPointer() const;
    // The capture ended without the desktop asking.
    void captureBroken();
    void endCapture();

    EventHub& events_;
    WindowStack& stack_;
    bool compositing_ = true;
    std::unique_ptr<OverlayWidget> widget_;
    std::unique_ptr<xcb::CompositorWatch> watch_;
    std::unique_ptr<xcb::EventWatch> nativeWatch_;
    // The window manager's frame around the overlay, or the overlay itself.
    xcb_window_t toplevel_ = XCB_NONE;
    std::uint8_t xinputOpcode_ = 0;
    // The left button went down on the overlay and has not come up yet.
    bool strokeButtonDown_ = false;
    bool clickThrough_ = false;
    // How the mouse is captured for the stroke in progress: Qt's grab, or the
    // grab the overlay holds anyway while drawing without a compositor.
    enum class Capture { None, Qt, Held };
    Capture capture_ = Capture::None;
    bool pointerHeld_ = false;
    QRegion inkShape_;
    // Re-takes the pointer after something else (a menu, a drag of the
    // toolbar) released it, while drawing without a compositor.
    QTimer pointerTimer_;
};

}  // namespace scribolta::platform::qt
