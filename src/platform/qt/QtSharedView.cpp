/*
 * Draws the hosted session's avatars strip and hover tooltip as topmost tool windows that never
 * take the focus. QtAvatarStrip makes its AvatarStripWidget on first use, hands it the click
 * callback and keeps it above other windows through the WindowStack; place compares the requested
 * rectangle and discs with the last ones so repeated calls only move or repaint on a change. The
 * widget tells a click from a drag by how far the pointer moved between press and release.
 * QtHoverTip makes its label on first show and resizes it only when the text changes.
 */
#include "platform/qt/QtSharedView.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/qt/WindowStack.h"

namespace scribolta::platform::qt {

namespace {

constexpr Qt::WindowFlags floatingFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
constexpr int tipMaxWidth = 320;

}  // namespace

AvatarStripWidget::AvatarStripWidget() : QWidget(nullptr, floatingFlags) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Scribolta avatars"));
    setCursor(Qt::ArrowCursor);
}

void AvatarStripWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The background is filled before antialiasing is turned on, so only the discs and their
    // initials are smoothed.
    p.fillRect(rect(), QColor(23, 28, 37));
    p.setRenderHint(QPainter::Antialiasing);
    for (const AvatarDisc& d : discs) {
        const QColor fill(d.fill.r, d.fill.g, d.fill.b);
        const QRect circle(d.circle.left, d.circle.top, d.circle.width(), d.circle.height());
        p.setPen(QPen(fill, 1));
        p.setBrush(fill);
        p.drawEllipse(circle);
        p.setPen(Qt::white);
        p.drawText(circle, Qt::AlignCenter | Qt::TextSingleLine,
                   QString::fromStdString(d.initials));
    }
}

void AvatarStripWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    moved_ = false;
    // Global positions are kept because the widget itself moves during the drag, which would shift
    // positions taken relative to it.
    pressAt_ = event->globalPosition().toPoint();
    cornerAtPress_ = pos();
}

void AvatarStripWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    const QPoint delta = event->globalPosition().toPoint() - pressAt_;
    // A move of Manhattan length 3 or less, such as 2 across and 1 down, still counts as a click;
    // once moved, the press stays a drag until release.
    if (delta.manhattanLength() > 3) moved_ = true;
    if (moved_) move(cornerAtPress_ + delta);
}

void AvatarStripWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    // The callback runs only for a release that did not drag the strip.
    if (!moved_ && clicked) clicked();
}

QtAvatarStrip::~QtAvatarStrip() {
    // QPointer turns null if the widget is destroyed elsewhere, and deleting null does nothing.
    delete widget_.data();
}

AvatarStripWidget& QtAvatarStrip::widget() {
    if (widget_.isNull()) {
        widget_ = new AvatarStripWidget();
        // A callback set before the widget existed is handed over here.
        widget_->clicked = clicked_;
        stack_.keepAbove(widget_);
    }
    return *widget_;
}

void QtAvatarStrip::place(const Rect& r, std::vector<AvatarDisc> discs) {
    auto& w = widget();
    // The tick places the strip several times a second: only a change
    // moves or repaints it, and a strip the user dragged stays there until
    // its size changes.
    const bool sizeChanged = r.width() != placed_.width() || r.height() != placed_.height();
    if (sizeChanged || r.left != placed_.left || r.top != placed_.top) {
        // A visible strip whose size is unchanged keeps the place the user dragged it to; placed_
        // still records the request, so the same request on the next tick changes nothing.
        if (sizeChanged || !w.isVisible()) w.setGeometry(r.left, r.top, r.width(), r.height());
        placed_ = r;
    }
    const bool changed =
        discs.size() != w.discs.size() ||
        !std::equal(discs.begin(), discs.end(), w.discs.begin(),
                    [](const AvatarDisc& a, const AvatarDisc& b) {
                        return a.circle == b.circle && a.fill == b.fill && a.initials == b.initials;
                    });
    if (changed) {
        w.discs = std::move(discs);
        w.update();
    }
    // Raised only when first shown, not on every call.
    if (!w.isVisible()) {
        w.show();
        w.raise();
    }
}

void QtAvatarStrip::hide() {
    if (!widget_.isNull()) widget_->hide();
    // Clearing placed_ makes the next place after a hide apply its geometry again.
    placed_ = {};
}

bool QtAvatarStrip::shown() const {
    return !widget_.isNull() && widget_->isVisible();
}

Rect QtAvatarStrip::rect() const {
    if (widget_.isNull()) return {};
    const QRect g = widget_->frameGeometry();
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void QtAvatarStrip::onClicked(std::function<void()> clicked) {
    clicked_ = std::move(clicked);
    if (!widget_.isNull()) widget_->clicked = clicked_;
}

QtHoverTip::~QtHoverTip() {
    delete label_.data();
}

void QtHoverTip::show(std::string_view text, Point at) {
    if (label_.isNull()) {
        // Transparent to the mouse so that the tooltip never catches the pointer it follows.
        label_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                         Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        label_->setAttribute(Qt::WA_ShowWithoutActivating);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        label_->setTextFormat(Qt::PlainText);
        label_->setWordWrap(true);
        label_->setMaximumWidth(tipMaxWidth);
        label_->setMargin(4);
        label_->setStyleSheet(QStringLiteral(
            "QLabel { background: #ffffe1; color: black; border: 1px solid #767676; }"));
    }
    const QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Resized only on a change of text, so moving the tip alone keeps its size.
    if (label_->text() != t) {
        label_->setText(t);
        label_->adjustSize();
    }
    label_->move(at.x, at.y);
    if (!label_->isVisible()) label_->show();
}

void QtHoverTip::hide() {
    if (!label_.isNull()) label_->hide();
}

}  // namespace scribolta::platform::qt
