#include "platform/qt/QtToolbar.h"

#include <xcb/xcb.h>

#include <QBitmap>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "platform/qt/QtPainter.h"
#include "platform/qt/WindowStack.h"
#include "platform/qt/XcbWindowManager.h"

namespace scribolta::platform::qt {

namespace {

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Rect toRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

int dpiOf(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 0;
}

}  // namespace

// ---- buttons ----

ToolbarButton::ToolbarButton(int id, EventHub& events, QWidget* parent)
    : QAbstractButton(parent), id_(id), events_(events) {
    // The toolbar is used with the mouse while another program keeps the
    // keyboard; its buttons never take the focus.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QObject::connect(this, &QAbstractButton::clicked, [this] { events_().command(id_); });
}

void ToolbarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QtPainter port(painter);
    events_().drawButton(id_, port, Rect{0, 0, width(), height()}, isDown(), hasFocus());
}

// ---- the window ----

ToolbarWidget::ToolbarWidget(EventHub& events)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      events_(events) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The toolbar is used while another program keeps the focus: its
    // tooltips show on hover whether or not it is the active window.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    winId();
    lastDpi_ = dpiOf(*this);
    QObject::connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen*) {
        int dpi = dpiOf(*this);
        if (dpi <= 0 || dpi == lastDpi_) return;
        // Suggest the same corner with the size scaled to the new monitor.
        QRect now = geometry();
        double scale = static_cast<double>(dpi) / (lastDpi_ > 0 ? lastDpi_ : 96);
        lastDpi_ = dpi;
        events_().dpiChanged(Rect{now.left(), now.top(),
                                  now.left() + static_cast<int>(std::lround(now.width() * scale)),
                                  now.top() + static_cast<int>(std::lround(now.height() * scale))});
    });
}

void ToolbarWidget::setRoundCorner(int corner) {
    corner_ = corner;
    keyRegion_ = QRegion();
    applyShape();
}

void ToolbarWidget::setKeyRegion(const QRegion& region) {
    corner_ = 0;
    keyRegion_ = region;
    applyShape();
}

void ToolbarWidget::applyShape() {
    if (!keyRegion_.isEmpty()) {
        // The X shape extension cuts the window to the region, for drawing
        // and for input alike, with or without a compositor.
        setMask(keyRegion_);
        return;
    }
    if (corner_ <= 0 || width() <= 0 || height() <= 0) {
        clearMask();
        return;
    }
    // An aliased rounded rectangle over the whole window, as a bitmap so the
    // edge pixels are exactly those a painted rounded rectangle covers.
    QBitmap shape(size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRect(QPoint(0, 0), size()), corner_ / 2.0, corner_ / 2.0,
                            Qt::AbsoluteSize);
    painter.end();
    setMask(shape);
}

void ToolbarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QtPainter port(painter);
    events_().paintToolbar(port, Rect{0, 0, width(), height()});
}

void ToolbarWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    QPoint at = event->position().toPoint();
    if (!events_().isCaption(Point{at.x(), at.y()})) {
        // The press grabs the pointer for this window until the release,
        // as a mouse capture would.
        QPoint screen = event->globalPosition().toPoint();
        pressForwarded_ = true;
        events_().toolbarMouseDown(Point{at.x(), at.y()}, Point{screen.x(), screen.y()});
        return;
    }
    // The move is done here rather than by the window manager: a manager's
    // move needs the pointer, which the overlay may be holding.
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void ToolbarWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    QPoint screen = event->globalPosition().toPoint();
    if (pressForwarded_)
        events_().toolbarMouseMove(Point{screen.x(), screen.y()});
    else if (dragOffset_)
        move(screen - *dragOffset_);
}

void ToolbarWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragOffset_.reset();
    if (pressForwarded_) {
        pressForwarded_ = false;
        QPoint screen = event->globalPosition().toPoint();
        events_().toolbarMouseUp(Point{screen.x(), screen.y()});
    }
}

void ToolbarWidget::moveEvent(QMoveEvent*) {
    events_().toolbarMoved();
}

void ToolbarWidget::resizeEvent(QResizeEvent*) {
    applyShape();
}

bool ToolbarWidget::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
    if (type == "xcb_generic_event_t") {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
            const auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            QSize size(c->width, c->height);
            if (uncovered && serverSize_.isValid() &&
                (size.width() < serverSize_.width() || size.height() < serverSize_.height()))
                uncovered(QRect(mapToGlobal(QPoint(0, 0)), serverSize_));
            serverSize_ = size;
        }
    }
    return QWidget::nativeEvent(type, message, result);
}

void ToolbarWidget::closeEvent(QCloseEvent* event) {
    // Closing only asks; the desktop decides (it hides the toolbar).
    event->ignore();
    events_().toolbarCloseRequested();
}

// ---- the port ----

QtToolbar::QtToolbar(EventHub& events, WindowStack& stack) : events_(events), stack_(stack) {}

QtToolbar::~QtToolbar() {
    delete widget_.data();
}

void QtToolbar::create(const Rect& screenRect, std::string_view title) {
    if (!widget_) {
        widget_ = new ToolbarWidget(events_);
        widget_->uncovered = [this](const QRect& area) { stack_.repaintOverlay(area); };
        buttons_.clear();
        stack_.keepAbove(widget_);
    }
    widget_->setGeometry(screenRect.left, screenRect.top, screenRect.width(), screenRect.height());
    widget_->applyShape();
    widget_->setWindowTitle(toQString(title));
}

Result<void> QtToolbar::created() const {
    if (!widget_ || !xcb::windowExists(static_cast<xcb_window_t>(widget_->winId())))
        return failure("il server X non ha creato la finestra");
    return {};
}

bool QtToolbar::exists() const {
    return !widget_.isNull();
}

void QtToolbar::destroy() {
    if (!widget_) return;
    stack_.forget(widget_);
    widget_->hide();
    // The request may come from inside one of the window's own handlers.
    widget_->deleteLater();
    widget_ = nullptr;
    buttons_.clear();
}

void QtToolbar::setTitle(std::string_view title) {
    if (widget_) widget_->setWindowTitle(toQString(title));
}

std::string QtToolbar::title() const {
    return widget_ ? widget_->windowTitle().toStdString() : std::string();
}

Rect QtToolbar::rect() const {
    return widget_ ? toRect(widget_->geometry()) : Rect{};
}

void QtToolbar::move(Point topLeft) {
    if (widget_) widget_->move(topLeft.x, topLeft.y);
}

void QtToolbar::resize(int width, int height) {
    if (!widget_) return;
    widget_->resize(std::max(1, width), std::max(1, height));
    widget_->applyShape();
}

void QtToolbar::show() {
    if (widget_) widget_->show();
}

void QtToolbar::hide() {
    if (widget_) widget_->hide();
}

bool QtToolbar::shown() const {
    return widget_ && widget_->isVisible();
}

void QtToolbar::raise() {
    if (widget_) widget_->raise();
}

void QtToolbar::setRoundShape(int corner) {
    if (widget_) widget_->setRoundCorner(corner);
}

void QtToolbar::setKeyShape(std::span<const std::uint32_t> pixels, int width, int height) {
    if (!widget_) return;
    if (pixels.empty() || width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        widget_->setKeyRegion(QRegion());
        return;
    }
    // The pixels are 0xFFRRGGBB words, QImage's RGB32 layout. The region of
    // a MaskInColor bitmap is every pixel but those of the colour (the
    // names read the other way round; the toolbar's tests pin it down).
    QImage picture(reinterpret_cast<const uchar*>(pixels.data()), width, height, width * 4,
                   QImage::Format_RGB32);
    QImage mask = picture.createMaskFromColor(qRgb(1, 0, 1), Qt::MaskInColor);
    widget_->setKeyRegion(QRegion(QBitmap::fromImage(mask)));
}

void QtToolbar::setFontPixelHeight(int pixels) {
    if (!widget_) return;
    QFont font(kToolbarFontFamily);
    font.setPixelSize(std::max(1, pixels));
    widget_->setFont(font);
}

int QtToolbar::dpi() const {
    return widget_ ? dpiOf(*widget_) : 0;
}

ToolbarButton* QtToolbar::button(int id) const {
    auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

void QtToolbar::addButton(int id, std::string_view label) {
    if (!widget_) return;
    ToolbarButton* b = button(id);
    if (!b) {
        b = new ToolbarButton(id, events_, widget_);
        b->setGeometry(0, 0, 1, 1);
        b->show();
        buttons_[id] = b;
    }
    // The label is not painted (the desktop draws the face) but names the
    // button for accessibility tools.
    b->setText(toQString(label));
}

void QtToolbar::placeButton(int id, const Rect& clientRect) {
    if (ToolbarButton* b = button(id))
        b->setGeometry(clientRect.left, clientRect.top, std::max(1, clientRect.width()),
                       std::max(1, clientRect.height()));
}

void QtToolbar::showButton(int id, bool shown) {
    if (ToolbarButton* b = button(id)) b->setVisible(shown);
}

bool QtToolbar::buttonShown(int id) const {
    ToolbarButton* b = button(id);
    return b && !b->isHidden();
}

Rect QtToolbar::buttonRect(int id) const {
    ToolbarButton* b = button(id);
    return b ? toRect(b->geometry()) : Rect{};
}

void QtToolbar::setChecked(int id, bool checked) {
    if (ToolbarButton* b = button(id)) {
        b->setMarked(checked);
        b->update();
    }
}

bool QtToolbar::checked(int id) const {
    ToolbarButton* b = button(id);
    return b && b->marked();
}

void QtToolbar::setTooltip(int id, std::string_view text) {
    if (ToolbarButton* b = button(id)) b->setToolTip(toQString(text));
}

void QtToolbar::repaint() {
    if (!widget_) return;
    widget_->update();
    for (auto& [id, b] : buttons_) b->update();
}

}  // namespace scribolta::platform::qt
