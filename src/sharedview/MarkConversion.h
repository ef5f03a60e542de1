#pragma once
// Desktop strokes to session marks and back. Marks are in fractions of the
// shared monitor; strokes in overlay pixels.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "collab/Records.h"
#include "ink/Stroke.h"
#include "platform/Geometry.h"

namespace scribolta::sharedview {

inline constexpr std::string_view anchorUnseenText =
    "Attendi che il riferimento della pagina sia riconosciuto";
inline constexpr std::string_view outsideMonitorText =
    "Disegna sullo schermo selezionato per la sessione";

inline constexpr std::size_t maxMarkPoints = 4096;
inline constexpr std::size_t maxCachedTexts = 500;

// The shared monitor in screen pixels and the overlay's corner on the screen.
struct SharedGeometry {
    platform::Rect region;
    std::int32_t overlayLeft = 0, overlayTop = 0;

    double width() const { return region.width(); }
    double height() const { return region.height(); }
    // The monitor's corner inside the overlay.
    double dx() const { return region.left - overlayLeft; }
    double dy() const { return region.top - overlayTop; }
};

// "#rrggbb" or "rrggbb" to its colour; anything else is #438fff.
ink::InkColor betaColor(std::string_view text);

// The points a mark of n points keeps: every k-th from the first, with
// k = ⌈n / 4096⌉.
std::size_t thinningStride(std::size_t n);

// The mark of a stroke, with the given mark ID and epoch; the session
// fills in the author and the colour.
Result<collab::Mark> betaWireStroke(bool done, const ink::Stroke& stroke, const SharedGeometry& at,
                                    std::string id, std::uint64_t epoch);

// Rendered text notes of marks, emptied wholesale once it grows past 500.
using TextCache = std::map<std::string, ink::Stroke>;

// The overlay stroke of a mark; text marks are rendered once per ID, size,
// colour and text.
Result<ink::Stroke> betaDecodeMark(const collab::Mark& mark, const SharedGeometry& at,
                                   TextCache& cache);

// The commands the presenter's desktop submits.
inline collab::Command strokeCommand(collab::Mark mark) {
    collab::Command c;
    c.Kind = "stroke";
    c.Epoch = mark.Epoch;
    c.Mark = std::move(mark);
    return c;
}
inline collab::Command editCommand(std::string kind, std::uint64_t epoch) {
    collab::Command c;
    c.Kind = std::move(kind);
    c.Epoch = epoch;
    return c;
}
inline collab::Command cursorCommand(collab::Point at, std::uint64_t epoch) {
    collab::Command c = editCommand("cursor", epoch);
    c.Cursor = at;
    return c;
}

}  // namespace scribolta::sharedview
