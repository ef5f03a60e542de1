/*
 * Converts between overlay strokes in pixels and session marks in fractions of the shared monitor.
 * betaWireStroke subtracts the monitor's corner inside the overlay, divides by its size and thins
 * the points. betaDecodeMark multiplies back and adds the corner, rendering text marks into a mask
 * that is kept in the caller's cache.
 */
#include "sharedview/MarkConversion.h"

#include <algorithm>
#include <cmath>

#include "ink/TextMask.h"
#include "sharedview/SharedDesk.h"
#include "sharedview/SharedView.h"

namespace scribolta::sharedview {

namespace {

constexpr ink::InkColor fallbackColor{0x43, 0x8f, 0xff};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Anchored strokes keep points relative to their anchor; adding its offset gives overlay
// coordinates.
ink::Point absolutePoint(const ink::Stroke& s, const ink::Point& p) {
    if (!s.anchor) return p;
    return {p.X + s.anchor->offset.X, p.Y + s.anchor->offset.Y};
}

}  // namespace

ink::InkColor betaColor(std::string_view text) {
    if (text.starts_with('#')) text.remove_prefix(1);
    if (text.size() != 6) return fallbackColor;
    std::uint8_t bytes[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return fallbackColor;
        // Example: "ff8000" gives the bytes 255, 128, 0; a bad digit in any position returns the
        // fallback instead.
        bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return {bytes[0], bytes[1], bytes[2]};
}

std::size_t thinningStride(std::size_t n) {
    // Ceiling division: n = 10000 gives k = 3, which keeps points 0, 3, …, 9999, that is 3334 of
    // them. Any n from 0 to 4096 gives 1.
    return std::max<std::size_t>(1, (n + maxMarkPoints - 1) / maxMarkPoints);
}

Result<collab::Mark> betaWireStroke(bool done, const ink::Stroke& stroke, const SharedGeometry& at,
                                    std::string id, std::uint64_t epoch) {
    if (stroke.anchor && !stroke.anchor->visible) return failure(std::string(anchorUnseenText));
    const double W = at.width(), H = at.height(), DX = at.dx(), DY = at.dy();
    // An empty region has nowhere to draw: the same answer as a stroke
    // beside the monitor, rather than a division by zero.
    if (stroke.Points.empty() || W <= 0 || H <= 0) return failure(std::string(outsideMonitorText));
    const ink::Point first = absolutePoint(stroke, stroke.Points.front());
    // Only the first point has to lie on the monitor; later points are clamped into 0..1 below.
    if (!(first.X >= DX && first.X < DX + W && first.Y >= DY && first.Y < DY + H))
        return failure(std::string(outsideMonitorText));

    collab::Mark m;
    m.ID = std::move(id);
    m.Epoch = epoch;
    m.Tool = sessionToolName(stroke.Tool);
    // Width becomes a fraction of the monitor's width: a 6 px stroke on a 1920 px monitor gives
    // 0.003125, inside the clamp.
    m.Width = std::clamp(stroke.Width / W, 0.0001, 0.08);
    if (stroke.Tool == ink::Tool::Text) m.FontSize = std::clamp(stroke.Width / W, 0.003, 0.15);
    const std::size_t n = stroke.Points.size(), k = thinningStride(n);
    std::vector<collab::Point> points;
    // n / k + 1 is at least ⌈n / k⌉, the count of points the loop keeps.
    points.reserve(n / k + 1);
    for (std::size_t i = 0; i < n; i += k) {
        const ink::Point p = absolutePoint(stroke, stroke.Points[i]);
        points.push_back(
            {std::clamp((p.X - DX) / W, 0.0, 1.0), std::clamp((p.Y - DY) / H, 0.0, 1.0)});
    }
    m.Points = std::move(points);
    m.Text = stroke.Text;
    m.Done = done;
    return m;
}

Result<ink::Stroke> betaDecodeMark(const collab::Mark& mark, const SharedGeometry& at,
                                   TextCache& cache) {
    const double W = at.width(), H = at.height(), DX = at.dx(), DY = at.dy();
    ink::Stroke s;
    s.Tool = deskToolNamed(mark.Tool);
    s.Color = betaColor(mark.Color);
    s.CollabID = mark.ID;
    s.Text = mark.Text;
    s.Width = mark.Width * W;
    s.Points.reserve(mark.Points.size());
    for (const collab::Point& p : mark.Points) s.Points.push_back({p.X * W + DX, p.Y * H + DY});
    if (s.Tool != ink::Tool::Text) return s;

    const double scaled = mark.FontSize * W;
    // A NaN or infinite font size falls back to 10 px; finite sizes are clamped to 10..180 px,
    // then truncated.
    const int h = std::isfinite(scaled) ? static_cast<int>(std::clamp(scaled, 10.0, 180.0)) : 10;
    // The key holds the pixel height, so a different monitor width renders the text again under a
    // new key.
    const std::string key = mark.ID + ":" + std::to_string(h) + ":" + mark.Color + ":" + mark.Text;
    s.Width = h;
    if (auto hit = cache.find(key); hit != cache.end()) {
        s.Mask = hit->second.Mask;
        s.MaskWidth = hit->second.MaskWidth;
        s.MaskHeight = hit->second.MaskHeight;
        return s;
    }
    const ink::Point corner = s.Points.empty() ? ink::Point{DX, DY} : s.Points.front();
    auto note =
        TRY(ink::makeTextStroke(mark.Text, s.Color.R, s.Color.G, s.Color.B, h, corner.X, corner.Y));
    s.Mask = std::move(note.Mask);
    s.MaskWidth = note.MaskWidth;
    s.MaskHeight = note.MaskHeight;
    // The cache is emptied only when it holds more than 500 entries, so it peaks at 501 after an
    // insertion.
    if (cache.size() > maxCachedTexts) cache.clear();
    cache[key] = s;
    return s;
}

}  // namespace scribolta::sharedview
