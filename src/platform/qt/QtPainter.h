#pragma once
// The toolbar's Painter on a QPainter. Drawing is aliased, so that the same
// call gives the same pixels on every machine.

#include <QPainter>

#include "platform/Painter.h"

namespace scribolta::platform::qt {

class QtPainter final : public Painter {
  public:
    explicit QtPainter(QPainter& painter);

    void fillRect(const Rect& r, Rgb color) override;
    void fillRoundRect(const Rect& r, int corner, Rgb fill, Rgb outline) override;
    void roundRectOutline(const Rect& r, int corner, Rgb color, int penWidth) override;
    void circle(Point center, int radius, const Rgb* fill, Rgb outline) override;
    void polyline(std::span<const Point> points, Rgb color, int penWidth) override;
    void text(const Rect& r, std::string_view utf8, Rgb color, int fontPixelHeight,
              Align align) override;
    void image(const Rect& dest, std::span<const std::uint32_t> pixels, int width,
               int height) override;
    void programIcon(const Rect& dest) override;
    void focusRect(const Rect& r) override;

  private:
    QPainter& p_;
};

// The family the toolbar writes with.
inline constexpr const char* kToolbarFontFamily = "DejaVu Sans";

}  // namespace scribolta::platform::qt
