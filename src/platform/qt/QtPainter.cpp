#include "platform/qt/QtPainter.h"

#include <QApplication>
#include <QIcon>
#include <QPainterPath>
#include <algorithm>
#include <vector>

namespace scribolta::platform::qt {

namespace {

QColor toColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

// The rectangle whose outline, drawn with an aliased 1-pixel pen, covers
// exactly the pixels left..right-1 and top..bottom-1.
QRect outlineRect(const Rect& r) {
    return QRect(r.left, r.top, r.width() - 1, r.height() - 1);
}

}  // namespace

QtPainter::QtPainter(QPainter& painter) : p_(painter) {
    p_.setRenderHint(QPainter::Antialiasing, false);
}

void QtPainter::fillRect(const Rect& r, Rgb color) {
    if (r.empty()) return;
    p_.fillRect(QRect(r.left, r.top, r.width(), r.height()), toColor(color));
}

void QtPainter::fillRoundRect(const Rect& r, int corner, Rgb fill, Rgb outline) {
    if (r.empty()) return;
    p_.save();
    p_.setPen(QPen(toColor(outline), 1));
    p_.setBrush(toColor(fill));
    // The corner is the size of the ellipse that rounds each corner, so the
    // radius is half of it.
    double radius = corner / 2.0;
    p_.drawRoundedRect(outlineRect(r), radius, radius, Qt::AbsoluteSize);
    p_.restore();
}

void QtPainter::roundRectOutline(const Rect& r, int corner, Rgb color, int penWidth) {
    int pen = std::max(1, penWidth);
    if (r.width() <= pen || r.height() <= pen) return;
    p_.save();
    p_.setPen(QPen(toColor(color), pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p_.setBrush(Qt::NoBrush);
    // A wide pen is centred on the path: inset the path by half of it so
    // that the outline stays inside the rectangle.
    double inset = pen / 2.0;
    QRectF path(r.left + inset, r.top + inset, r.width() - pen, r.height() - pen);
    double radius = std::max(0.0, corner / 2.0 - inset);
    p_.drawRoundedRect(path, radius, radius, Qt::AbsoluteSize);
    p_.restore();
}

void QtPainter::circle(Point center, int radius, const Rgb* fill, Rgb outline) {
    if (radius <= 0) return;
    p_.save();
    p_.setPen(QPen(toColor(outline), 1));
    if (fill)
        p_.setBrush(toColor(*fill));
    else
        p_.setBrush(Qt::NoBrush);
    p_.drawEllipse(QRect(center.x - radius, center.y - radius, 2 * radius - 1, 2 * radius - 1));
    p_.restore();
}

void QtPainter::polyline(std::span<const Point> points, Rgb color, int penWidth) {
    if (points.size() < 2) return;
    std::vector<QPoint> qpoints;
    qpoints.reserve(points.size());
    for (Point pt : points) qpoints.emplace_back(pt.x, pt.y);
    p_.save();
    p_.setPen(
        QPen(toColor(color), std::max(1, penWidth), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p_.setBrush(Qt::NoBrush);
    p_.drawPolyline(qpoints.data(), static_cast<int>(qpoints.size()));
    p_.restore();
}

void QtPainter::text(const Rect& r, std::string_view utf8, Rgb color, int fontPixelHeight,
                     Align align) {
    if (r.empty() || utf8.empty()) return;
    p_.save();
    QFont font(kToolbarFontFamily);
    font.setPixelSize(std::max(1, fontPixelHeight));
    p_.setFont(font);
    p_.setPen(toColor(color));
    // Text is the one thing drawn smoothly: aliased glyphs are hard to read.
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    int flags = Qt::AlignVCenter | Qt::TextSingleLine |
                (align == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft);
    p_.drawText(QRect(r.left, r.top, r.width(), r.height()), flags,
                QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    p_.restore();
}

void QtPainter::image(const Rect& dest, std::span<const std::uint32_t> pixels, int width,
                      int height) {
    if (dest.empty() || width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return;
    // The pixels are 0xFFRRGGBB words, which is QImage's RGB32 layout; the
    // image only borrows them for this call.
    QImage source(reinterpret_cast<const uchar*>(pixels.data()), width, height, width * 4,
                  QImage::Format_RGB32);
    p_.save();
    p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p_.drawImage(QRect(dest.left, dest.top, dest.width(), dest.height()), source);
    p_.restore();
}

void QtPainter::programIcon(const Rect& dest) {
    if (dest.empty()) return;
    QApplication::windowIcon().paint(&p_, QRect(dest.left, dest.top, dest.width(), dest.height()));
}

void QtPainter::focusRect(const Rect& r) {
    if (r.empty()) return;
    p_.save();
    // A dotted rectangle that inverts what is below it, so that it shows on
    // light and dark faces alike.
    p_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p_.setPen(QPen(Qt::white, 1, Qt::DotLine));
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(outlineRect(r));
    p_.restore();
}

}  // namespace scribolta::platform::qt
