/*
 * Shows the notebook in a Qt tool window that stays on top. NotebookWidget fills itself white,
 * lets the notebook paint over that, and passes left-button presses, releases and moves to the
 * notebook's events. QtNotebookWindow builds the widget once in create and holds it through a
 * QPointer. Every later call is forwarded to the widget; before create, or once the widget is
 * gone, each call does nothing or returns an empty value. A close request is refused here and
 * passed on, and a lost mouse grab is reported when the widget hides or loses activation.
 */
#include "platform/qt/QtNotebookWindow.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "platform/qt/QtPainter.h"
#include "platform/qt/WindowStack.h"

namespace scribolta::platform::qt {

namespace {

// Takes the length explicitly, so a view without a terminating NUL is converted whole.
QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt's floating position is rounded to whole client pixels, so (10.6, 4.2) becomes (11, 4).
Point pointOf(const QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    return {p.x(), p.y()};
}

}  // namespace

NotebookWidget::NotebookWidget(NotebookEvents& events)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), events_(events) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    QFont font(kToolbarFontFamily);
    font.setPixelSize(13);
    setFont(font);
}

void NotebookWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The class's white background, then the page in its canvas.
    painter.fillRect(rect(), Qt::white);
    QtPainter paint(painter);
    events_.paintNotebook(paint, {width(), height()});
}

void NotebookWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) events_.notebookMouseDown(pointOf(event));
}

void NotebookWidget::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking is off, so moves arrive only while some button is held; the flag tells
    // whether the left one is among them.
    events_.notebookMouseMove(pointOf(event), (event->buttons() & Qt::LeftButton) != 0);
}

void NotebookWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) events_.notebookMouseUp(pointOf(event));
}

void NotebookWidget::closeEvent(QCloseEvent* event) {
    // Closing only asks: the notebook saves and hides, or refuses.
    event->ignore();
    events_.notebookCloseRequested();
}

void NotebookWidget::resizeEvent(QResizeEvent*) {
    update();
}

void NotebookWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) loseGrab();
    QWidget::changeEvent(event);
}

void NotebookWidget::hideEvent(QHideEvent*) {
    loseGrab();
}

void NotebookWidget::loseGrab() {
    // A loss is reported only when this widget holds the grab, so hiding or deactivating without a
    // capture sends nothing.
    if (QWidget::mouseGrabber() != this) return;
    releaseMouse();
    events_.notebookCaptureLost();
}

QtNotebookWindow::~QtNotebookWindow() {
    // QPointer reads null once Qt has deleted the widget, and deleting null does nothing.
    delete widget_.data();
}

bool QtNotebookWindow::create(const Rect& screenRect, std::string_view title,
                              NotebookEvents& events) {
    // A second call keeps the first widget, its events and its geometry, and still reports
    // success.
    if (widget_) return true;
    events_ = &events;
    widget_ = new NotebookWidget(events);
    widget_->setWindowTitle(toQString(title));
    widget_->setGeometry(screenRect.left, screenRect.top, screenRect.width(), screenRect.height());
    stack_.keepAbove(widget_);
    return true;
}

void QtNotebookWindow::addButton(int id, std::string_view label, const Rect& r) {
    if (!widget_) return;
    auto* button = new QPushButton(toQString(label), widget_);
    button->setGeometry(r.left, r.top, r.width(), r.height());
    button->setFocusPolicy(Qt::NoFocus);
    // The lambda copies the events pointer set by create, and the widget as context ends the
    // connection when the widget is destroyed.
    QObject::connect(button, &QPushButton::clicked, widget_,
                     [events = events_, id] { events->notebookButton(id); });
}

void QtNotebookWindow::show() {
    if (widget_) widget_->show();
}

void QtNotebookWindow::hide() {
    if (widget_) widget_->hide();
}

void QtNotebookWindow::bringToFront() {
    if (!widget_) return;
    widget_->raise();
    widget_->activateWindow();
}

void QtNotebookWindow::setTitle(std::string_view title) {
    if (widget_) widget_->setWindowTitle(toQString(title));
}

Size QtNotebookWindow::clientSize() const {
    return widget_ ? Size{widget_->width(), widget_->height()} : Size{};
}

Point QtNotebookWindow::clientOrigin() const {
    if (!widget_) return {};
    // Maps the client area's corner, not the frame's, to screen coordinates.
    const QPoint p = widget_->mapToGlobal(QPoint(0, 0));
    return {p.x(), p.y()};
}

void QtNotebookWindow::invalidate() {
    if (widget_) widget_->update();
}

void QtNotebookWindow::setEnabled(bool on) {
    if (widget_) widget_->setEnabled(on);
}

void QtNotebookWindow::captureMouse() {
    if (widget_) widget_->grabMouse();
}

void QtNotebookWindow::releaseMouse() {
    if (widget_) widget_->releaseMouse();
}

}  // namespace scribolta::platform::qt
