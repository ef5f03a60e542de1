/*
 * Checks marks sent into a session against fixed limits, finds the mark lying under a pointer
 * position, and derives member colours and cleaned display names. Points are fractions of the
 * shared monitor in the closed unit square. Hit testing scales them to pixels with the monitor's
 * width and height, so tolerances and distances are measured in pixels. HitTest walks the marks
 * newest first and lets an eraser stroke end the search. ColorFor and ValidName stand apart from
 * the mark checks.
 */
#include "collab/Validation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "base/Utf8.h"

namespace scribolta::collab {

bool validPoint(double x, double y) {
    return std::isfinite(x) && std::isfinite(y) && x >= 0 && x <= 1 && y >= 0 && y <= 1;
}

namespace {

// The view is given an explicit length of 3 so the NUL is part of the set; without the length the
// literal would stop at the NUL and only CR and LF would be checked.
bool validMarkID(std::string_view id) {
    return id.size() >= minMarkIDBytes && id.size() <= maxMarkIDBytes &&
           id.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Length is counted in code points, so 500 multi-byte characters still pass, and a note made only
// of white space is refused.
bool validNote(const Mark& mark) {
    if (utf8::codePointCount(mark.Text) > maxNoteCodePoints) return false;
    if (utf8::trimSpace(mark.Text).empty()) return false;
    return std::isfinite(mark.FontSize) && mark.FontSize >= minNoteFontSize &&
           mark.FontSize <= maxNoteFontSize;
}

}  // namespace

// Checked in order: ID and point count, every point, width, then tool. A text note skips the
// line-tool list but still needs at least one point and a valid width.
Result<void> ValidateMark(const Mark& mark) {
    if (!validMarkID(mark.ID) || mark.Points.empty() || mark.Points.size() > maxMarkPoints)
        return failure("Tratto non valido o troppo lungo");
    for (const Point& p : mark.Points)
        if (!validPoint(p.X, p.Y)) return failure("Punto fuori dalla schermata condivisa");
    if (!std::isfinite(mark.Width) || mark.Width < minMarkWidth || mark.Width > maxMarkWidth)
        return failure("Spessore non valido");
    if (mark.Tool == tool::Text) {
        if (!validNote(mark)) return failure("Nota di testo non valida");
        return {};
    }
    static constexpr std::array lineTools{tool::Pen,    tool::Arrow,  tool::Brush,    tool::Eraser,
                                          tool::Marker, tool::Pencil, tool::Highlight};
    if (std::ranges::find(lineTools, std::string_view(mark.Tool)) == lineTools.end())
        return failure("Strumento sconosciuto");
    return {};
}

namespace {

// Distance in pixels from p to the segment a–b, on a monitor of w × h pixels.
double segmentDistance(Point p, Point a, Point b, double w, double h) {
    // Scaling to pixels before projecting keeps the distance right on a non-square monitor. t is p
    // projected onto a–b, clamped to the segment, and a zero-length segment keeps t at 0 so it
    // measures to a. Example: a=(0,0), b=(1,0), p=(0.5,0.1) on 100×100 gives dx=100, px=50, py=10,
    // t=0.5, distance 10.
    double dx = (b.X - a.X) * w, dy = (b.Y - a.Y) * h;
    double px = (p.X - a.X) * w, py = (p.Y - a.Y) * h;
    double lengthSquared = dx * dx + dy * dy;
    double t = 0;
    if (lengthSquared != 0) t = std::clamp((px * dx + py * dy) / lengthSquared, 0.0, 1.0);
    return std::hypot(px - t * dx, py - t * dy);
}

// The box starts at the first point and grows right and down. Its width comes from the longest
// line in code points, capped at the full width, and its height from each line scaled by w / h.
// Example: "ab\nc" at FontSize 0.01 on 1000×500 gives 2 lines, widest 2, width 3·0.01·0.7 = 0.021,
// height 0.01·2·1.3·2 = 0.052.
bool hitsNote(const Mark& mark, double w, double h, double x, double y) {
    std::size_t lines = 0, widest = 0;
    std::string_view rest = mark.Text;
    while (true) {
        auto nl = rest.find('\n');
        widest = std::max(widest, utf8::codePointCount(rest.substr(0, nl)));
        ++lines;
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    const Point p0 = mark.Points[0];
    double boxWidth = std::min(1.0, (static_cast<double>(widest) + 1) * mark.FontSize * 0.7);
    double boxHeight = mark.FontSize * w / h * 1.3 * static_cast<double>(lines);
    return p0.X <= x && x <= p0.X + boxWidth && p0.Y <= y && y <= p0.Y + boxHeight;
}

bool hitsLine(const Mark& mark, double w, double h, double x, double y) {
    // At least 6 pixels. Width is a fraction of the monitor width, so 0.01 on a 1920-pixel monitor
    // gives 0.01·1920·0.5+4 = 13.6 pixels.
    const double tolerance = std::max(6.0, mark.Width * w * 0.5 + 4);
    const Point p{x, y};
    const auto& pts = mark.Points;
    // An arrow is tested only against the straight segment from its first to its last point, and
    // any points in between are ignored.
    if (mark.Tool == tool::Arrow)
        return segmentDistance(p, pts.front(), pts.back(), w, h) <= tolerance;
    // For j = 0 the segment is pts[0]–pts[0], so a stroke of a single point is tested as a dot.
    for (std::size_t j = 0; j < pts.size(); ++j)
        if (segmentDistance(p, pts[j == 0 ? 0 : j - 1], pts[j], w, h) <= tolerance) return true;
    return false;
}

}  // namespace

// Marks with no points are skipped because both hit tests read the first point.
const Mark* HitTest(std::span<const Mark> marks, int width, int height, double x, double y) {
    if (!validPoint(x, y)) return nullptr;
    const double w = width, h = height;
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        const Mark& mark = *it;
        if (mark.Points.empty()) continue;
        if (mark.Tool == tool::Text) {
            if (hitsNote(mark, w, h, x, y)) return &mark;
            continue;
        }
        // An eraser hit ends the search with nullptr, so older marks under that spot cannot be
        // picked even where they also lie under the point.
        if (hitsLine(mark, w, h, x, y)) return mark.Tool == tool::Eraser ? nullptr : &mark;
    }
    return nullptr;
}

std::string ColorFor(int index) {
    static constexpr std::array<std::string_view, 16> palette{
        "#438fff", "#ef5b91", "#20ad83", "#a47af0", "#e49b22", "#24afc5", "#e56847", "#c968c6",
        "#72a923", "#5968d9", "#c49c46", "#1b9c98", "#d94a62", "#8d82c4", "#b77d48", "#5a9b67"};
    // Indexes 0 to 15 take the fixed palette. Other indexes fall through to the computed hue.
    if (index >= 0 && index < static_cast<int>(palette.size()))
        return std::string(palette[static_cast<std::size_t>(index)]);
    // Example: index 16 gives 2200.124224 mod 360 = 40.124224, which is sector 0, with x ≈ 0.4414,
    // so r=0.66, g≈0.4414, b=0 and the result is "#d8a030".
    const double hue = std::fmod(index * 137.507764, 360.0);
    const int sector = static_cast<int>(std::floor(hue / 60));
    const double c = 0.66;
    const double x = (1 - std::fabs(std::fmod(hue / 60, 2.0) - 1)) * c;
    double r = 0, g = 0, b = 0;
    switch (sector) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
    }
    // Each channel is lifted by 0.19 before scaling and then truncated, so channels run from 48
    // (0.19·255) to 216 ((0.66+0.19)·255).
    auto channel = [](double v) { return static_cast<unsigned>((v + 0.19) * 255); };
    char buf[8];
    // Since no channel exceeds 216, each prints as two hex digits, and "#" plus six digits plus
    // the terminator fills buf exactly.
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(r), channel(g), channel(b));
    return buf;
}

// Drops C0 controls and DEL, keeps every other code point, then trims the ends. Input made only of
// controls or spaces yields an empty string, which the callers refuse.
std::string ValidName(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto d = utf8::decode(text, i);
        i += d.length;
        if (d.codePoint < 32 || d.codePoint == 127) continue;
        // A byte that is not UTF-8 is taken as U+FFFD, as a loop over the
        // text's characters sees it.
        utf8::append(kept, d.codePoint);
    }
    return std::string(utf8::trimSpace(kept));
}

}  // namespace scribolta::collab
