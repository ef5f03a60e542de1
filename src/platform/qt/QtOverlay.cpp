#include "platform/qt/QtOverlay.h"

#include <xcb/shape.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>
#include <cstring>
#include <vector>

#include "platform/qt/WindowStack.h"
#include "platform/qt/XcbPointer.h"
#include "platform/qt/XcbSupport.h"
#include "platform/qt/XcbWindowManager.h"

namespace scribolta::platform::qt {

namespace {

constexpr const char* kOverlayTitle = "Scribolta · disegni sullo schermo";

// Without a compositor a pixel shows opaque or not at all. Ink above this
// alpha shows whole.
constexpr std::uint32_t kOpaqueEnough = 96;
// Translucent ink (the highlighter's, soft edges) shows on one row in this
// many, a see-through hatching, so that what lies below stays readable.
constexpr int kHatchRows = 4;
// Fainter pixels never show: the near-transparent fill of drawing mode has
// alpha 1 and must not paint the screen black.
constexpr std::uint32_t kFaintest = 16;

std::uint32_t alphaShownAbove(int y) {
    return y % kHatchRows == 0 ? kFaintest : kOpaqueEnough;
}

Point toPoint(const QPointF& p) {
    return {p.toPoint().x(), p.toPoint().y()};
}

}  // namespace

// ---- the widget ----

OverlayWidget::OverlayWidget(EventHub& events, bool translucent)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      events_(events) {
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setWindowTitle(QString::fromUtf8(kOverlayTitle));
}

void OverlayWidget::rebuild(bool translucent) {
    destroy(true, true);
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    create();
}

void OverlayWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The raster already is the window's final premultiplied content: copy,
    // never blend, so transparent ink stays transparent.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : event->region()) {
        QRect inside = r.intersected(image_.rect());
        if (!inside.isEmpty()) {
            if (opaqueInk_)
                painter.drawImage(inside.topLeft(),
                                  image_.copy(inside).convertToFormat(QImage::Format_RGB32));
            else
                painter.drawImage(inside.topLeft(), image_, inside);
        }
        for (const QRect& rest : QRegion(r).subtracted(image_.rect()))
            painter.fillRect(rest, Qt::transparent);
    }
}

bool OverlayWidget::handles(const QMouseEvent& event) const {
    return !pointerFromX_ ||
           event.pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
}

void OverlayWidget::mousePressEvent(QMouseEvent* event) {
    if (handles(*event) && event->button() == Qt::LeftButton)
        events_().overlayMouseDown(toPoint(event->position()));
}

void OverlayWidget::mouseMoveEvent(QMouseEvent* event) {
    if (handles(*event))
        events_().overlayMouseMove(toPoint(event->position()),
                                   (event->buttons() & Qt::LeftButton) != 0);
}

void OverlayWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (handles(*event) && event->button() == Qt::LeftButton)
        events_().overlayMouseUp(toPoint(event->position()));
}

void OverlayWidget::wheelEvent(QWheelEvent* event) {
    Point at = toPoint(event->position());
    QPoint delta = event->angleDelta();
    if (delta.y() != 0) events_().overlayWheel(at, delta.y(), false);
    // Qt counts a tilt to the left as positive; the desktop expects the
    // convention of horizontal wheel messages, where right is positive.
    if (delta.x() != 0) events_().overlayWheel(at, -delta.x(), true);
}

// ---- the port ----

QtOverlay::QtOverlay(EventHub& events, WindowStack& stack)
    : events_(events),
      stack_(stack),
      compositing_(xcb::compositorRunning()),
      widget_(std::make_unique<OverlayWidget>(events, compositing_)) {
    // The native window must exist before its flags and shape are touched.
    widget_->winId();
    widget_->setOpaqueInk(!compositing_);
    prepareWindow();
    if (xcb::connection()) {
        watch_ = std::make_unique<xcb::CompositorWatch>([this] { compositorChanged(); });
        xinputOpcode_ = xcb::xinputOpcode();
        widget_->takePointerFromX();
        nativeWatch_ = std::make_unique<xcb::EventWatch>(
            [this](const xcb_generic_event_t& event) { return nativeEvent(event); });
    }
    pointerTimer_.setInterval(300);
    QObject::connect(&pointerTimer_, &QTimer::timeout, [this] { keepPointer(); });
    if (!compositing_) applyShape();
}

QtOverlay::~QtOverlay() {
    pointerTimer_.stop();
    if (pointerHeld_ && xcb::connection()) xcb_ungrab_pointer(xcb::connection(), XCB_CURRENT_TIME);
}

Result<void> QtOverlay::created() const {
    if (!xcb::windowExists(static_cast<xcb_window_t>(widget_->winId())))
        return failure("il server X non ha creato la finestra");
    return {};
}

void QtOverlay::prepareWindow() {
    auto window = static_cast<xcb_window_t>(widget_->winId());
    xcb::keepOutOfLists(window);
    toplevel_ = window;
    stack_.setOverlay(widget_.get());
}

void QtOverlay::applyInputRegion() {
    // QWidget::setWindowFlag would recreate (unmap) the window; the flag on
    // the QWindow only changes the input region.
    widget_->windowHandle()->setFlag(Qt::WindowTransparentForInput, clickThrough_);
    // Set again even when Qt thinks it unchanged: a manager reads the
    // region only when told it changed, and a region set before the manager
    // framed the window never reached the frame.
    auto window = static_cast<xcb_window_t>(widget_->winId());
    xcb::setInputPassThrough(window, clickThrough_);
    xcb::copyInputRegionToFrame(window);
    if (xcb_connection_t* c = xcb::connection()) xcb_flush(c);
}

bool QtOverlay::nativeEvent(const xcb_generic_event_t& event) {
    auto window = static_cast<xcb_window_t>(widget_->winId());
    switch (event.response_type & 0x7f) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY:
        case XCB_GE_GENERIC:
            return pointerEvent(event, window);
        case XCB_REPARENT_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            if (e.window != window) return false;
            // A manager framed the window (or let it go): the frame takes
            // the window's input region and reports its restacking.
            toplevel_ = xcb::toplevelOf(window);
            if (toplevel_ != window) xcb::watchStructure(toplevel_);
            applyInputRegion();
            stack_.overlayRestacked();
            return false;
        }
        case XCB_UNMAP_NOTIFY: {
            // Unmapped by someone else (a manager showing another desktop,
            // or hiding every window): a grab ends with it.
            const auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
            if (e.window == window || e.window == toplevel_) captureBroken();
            return false;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            // Also the restacking of the frame: a manager may raise it on a
            // click of its own.
            if (e.window == toplevel_ && e.event == toplevel_) stack_.overlayRestacked();
            return false;
        }
        default:
            return false;
    }
}

bool QtOverlay::pointerEvent(const xcb_generic_event_t& event, xcb_window_t window) {
    // The left button's presses, releases and every move are taken here,
    // from the X events themselves, in the server's order with the hotkeys
    // (handled at once, from the same stream), rather than from Qt's mouse
    // events: Qt delivers those later, from a queue of its own, so a stroke
    // ended just before a hotkey would meet the hotkey first, which drops a
    // stroke in progress. Other buttons, the wheel, and enter and leave stay
    // with Qt, which still sees every move.
    std::optional<xcb::PointerInput> input = xcb::readPointerInput(event, xinputOpcode_);
    if (!input) return false;
    using Kind = xcb::PointerInput::Kind;
    const bool here = input->window == window;
    if (!input->leftDown && input->kind == Kind::Motion) strokeButtonDown_ = false;
    // The stroke's moves and release wherever the pointer is: over the
    // toolbar, the grab held without a compositor reports them to the
    // toolbar's window. Nothing else of another window is the overlay's.
    const bool ofStroke = strokeButtonDown_ && input->kind != Kind::Press;
    if (!here && !ofStroke) return false;
    Point at = input->at;
    if (!here) {
        QPoint origin = widget_->geometry().topLeft();
        at = {input->root.x - origin.x(), input->root.y - origin.y()};
    }
    switch (input->kind) {
        case Kind::Motion:
            // A drag begun on another of the program's windows (the
            // toolbar, with the grab held) is that window's.
            if (ofStroke || (!input->leftDown && !blockedByModal()))
                events_().overlayMouseMove(at, input->leftDown);
            return false;
        case Kind::Press:
            if (input->button != xcb::kLeftButton || blockedByModal()) return false;
            strokeButtonDown_ = true;
            events_().overlayMouseDown(at);
            return true;
        case Kind::Release:
            if (input->button != xcb::kLeftButton || !strokeButtonDown_) return false;
            strokeButtonDown_ = false;
            events_().overlayMouseUp(at);
            return true;
    }
    return false;
}

bool QtOverlay::blockedByModal() const {
    // As Qt would: a dialog of the whole application blocks the overlay, one
    // of a window blocks that window and those it belongs to.
    QWindow* modal = QGuiApplication::modalWindow();
    if (!modal) return false;
    if (modal->modality() == Qt::ApplicationModal) return true;
    for (QWindow* w = modal->transientParent(); w; w = w->transientParent())
        if (w == widget_->windowHandle()) return true;
    return false;
}

void QtOverlay::setGeometry(const Rect& screenRect) {
    widget_->setGeometry(
        QRect(screenRect.left, screenRect.top, screenRect.width(), screenRect.height()));
    // A resize may leave a stale input region behind: apply it again.
    applyInputRegion();
    if (!compositing_) applyShape();
}

void QtOverlay::show() {
    widget_->show();
    applyInputRegion();
    if (!compositing_) applyShape();
    stack_.raise();
    keepPointer();
}

void QtOverlay::hide() {
    if (capture_ != Capture::None) releaseMouse();
    widget_->hide();
    keepPointer();
}

void QtOverlay::raise() {
    stack_.raise();
}

void QtOverlay::setClickThrough(bool on) {
    clickThrough_ = on;
    applyInputRegion();
    keepPointer();
}

void QtOverlay::setCrossCursor(bool on) {
    if (on)
        widget_->setCursor(Qt::CrossCursor);
    else
        widget_->unsetCursor();
}

void QtOverlay::captureMouse() {
    if (!widget_->isVisible() || capture_ != Capture::None) return;
    if (!xcb::connection()) {
        widget_->grabMouse();
        capture_ = Capture::Qt;
        return;
    }
    if (holdsPointer()) {
        // The overlay already holds the pointer for drawing: that grab is the
        // capture, and releasing the capture keeps it. Letting it go and
        // taking it again would leave a gap in which a press falls through
        // to the window below.
        keepPointer();
        capture_ = pointerHeld_ ? Capture::Held : Capture::None;
    } else {
        capture_ = widget_->windowHandle()->setMouseGrabEnabled(true) ? Capture::Qt : Capture::None;
    }
    if (capture_ == Capture::None) {
        // Another program holds the pointer: the stroke just begun is lost,
        // told from the event loop as any other loss.
        QTimer::singleShot(0, widget_.get(), [this] {
            if (capture_ == Capture::None) events_().overlayCaptureLost();
        });
    }
}

void QtOverlay::releaseMouse() {
    if (capture_ == Capture::None) return;
    endCapture();
    // Releasing the capture tells the window it lost it, as the desktop's
    // handlers expect: a stroke still in progress is dropped there.
    events_().overlayCaptureLost();
    keepPointer();
}

void QtOverlay::captureBroken() {
    if (capture_ == Capture::None) return;
    endCapture();
    events_().overlayCaptureLost();
}

void QtOverlay::endCapture() {
    if (capture_ == Capture::Qt) {
        if (xcb::connection())
            widget_->windowHandle()->setMouseGrabEnabled(false);
        else
            widget_->releaseMouse();
    }
    capture_ = Capture::None;
}

bool QtOverlay::holdsPointer() const {
    return !compositing_ && !clickThrough_ && widget_->isVisible();
}

bool QtOverlay::present(std::span<const std::uint32_t> pixels, int width, int height,
                        const Rect& changed) {
    if (width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return false;
    QImage& image = widget_->image();
    QRect area;
    if (image.width() != width || image.height() != height) {
        image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return false;
        area = image.rect();
    } else {
        area = QRect(changed.left, changed.top, changed.width(), changed.height())
                   .intersected(image.rect());
    }
    if (area.isEmpty()) return true;
    const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * 4;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const std::uint32_t* from =
            pixels.data() + static_cast<std::size_t>(y) * width + area.left();
        std::memcpy(image.scanLine(y) + static_cast<std::size_t>(area.left()) * 4, from, rowBytes);
    }
    if (!compositing_) {
        updateInkShape(area);
        applyShape();
    }
    widget_->update(area);
    return true;
}

QRegion visibleRegion(const QImage& image, const QRect& area) {
    // Runs of visible pixels, row by row; rows with the same runs as the row
    // above extend its rectangles, which keeps the region small for strokes
    // and gives the y-x banded order QRegion::setRects expects.
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> runs, previous;
    std::size_t previousStart = 0;
    QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        runs.clear();
        auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        const std::uint32_t shownAbove = alphaShownAbove(y);
        for (int x = inside.left(); x <= inside.right();) {
            if ((row[x] >> 24) <= shownAbove) {
                ++x;
                continue;
            }
            int start = x;
            while (x <= inside.right() && (row[x] >> 24) > shownAbove) ++x;
            runs.emplace_back(start, x - start);
        }
        if (!runs.empty() && runs == previous) {
            for (std::size_t i = previousStart; i < rects.size(); ++i) rects[i].setBottom(y);
            continue;
        }
        previousStart = rects.size();
        for (auto [x, w] : runs) rects.emplace_back(x, y, w, 1);
        previous = runs;
    }
    QRegion region;
    if (!rects.empty()) region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

void QtOverlay::updateInkShape(const QRect& area) {
    inkShape_ = inkShape_.subtracted(QRegion(area)).united(visibleRegion(widget_->image(), area));
}

void QtOverlay::applyShape() {
    xcb_connection_t* c = xcb::connection();
    if (!c) return;
    auto window = static_cast<xcb_window_t>(widget_->winId());
    if (compositing_) {
        // No shape: the whole window is visible and blended.
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
    } else {
        std::vector<xcb_rectangle_t> rects;
        rects.reserve(static_cast<std::size_t>(inkShape_.rectCount()));
        for (const QRect& r : inkShape_)
            rects.push_back({static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                             static_cast<std::uint16_t>(r.width()),
                             static_cast<std::uint16_t>(r.height())});
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                             window, 0, 0, static_cast<std::uint32_t>(rects.size()), rects.data());
    }
    xcb_flush(c);
}

void QtOverlay::compositorChanged() {
    bool now = xcb::compositorRunning();
    if (now == compositing_) return;
    compositing_ = now;
    widget_->setOpaqueInk(!now);
    if (capture_ != Capture::None) releaseMouse();
    bool wasVisible = widget_->isVisible();
    widget_->rebuild(now);
    // The new native window has none of the old one's settings, and any
    // pointer grab went with the old one.
    prepareWindow();
    pointerHeld_ = false;
    inkShape_ = QRegion();
    if (!now && !widget_->image().isNull()) updateInkShape(widget_->image().rect());
    applyShape();
    if (wasVisible) show();
    applyInputRegion();
    widget_->update();
}

void QtOverlay::keepPointer() {
    xcb_connection_t* c = xcb::connection();
    if (!c) return;
    // The shape that hides the screen-wide fill also lets presses fall
    // through to the windows below; while drawing without a compositor the
    // overlay holds the pointer instead. Presses on the program's own
    // windows (the toolbar) still reach them, since the grab reports events
    // of this client normally.
    if (!holdsPointer()) {
        pointerTimer_.stop();
        if (pointerHeld_) {
            if (capture_ != Capture::Qt && !QApplication::activePopupWidget())
                xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
            xcb_flush(c);
            pointerHeld_ = false;
        }
        return;
    }
    if (!pointerTimer_.isActive()) pointerTimer_.start();
    // Qt's own grabs (a popup menu) take precedence.
    if (capture_ == Capture::Qt || QApplication::activePopupWidget()) return;
    // Taken again while held, it stays the same grab; refused, the pointer
    // went elsewhere (another program's grab, or the overlay is no longer
    // viewable, for example on another desktop).
    auto cookie = xcb_grab_pointer(
        c, 1, static_cast<xcb_window_t>(widget_->winId()),
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, xcb::crosshairCursor(),
        XCB_CURRENT_TIME);
    std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&std::free)> reply(
        xcb_grab_pointer_reply(c, cookie, nullptr), &std::free);
    pointerHeld_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    if (!pointerHeld_ && capture_ == Capture::Held) captureBroken();
}

}  // namespace scribolta::platform::qt
