/*
 * Provides the integer JSON codec for Tool, stroke encoding and decoding through the generic JSON
 * mapping, and small helpers on a single stroke.
 */
#include "ink/Stroke.h"

#include "base/JsonMapping.h"

namespace scribolta::json {

void Codec<ink::Tool>::write(Writer& w, ink::Tool v) {
    w.integer(static_cast<std::int64_t>(v));
}

// Null leaves out unchanged. Any int64 is accepted, even outside the enum, so range checks must
// happen where strokes are used.
Result<void> Codec<ink::Tool>::read(Value v, ink::Tool& out, const ReadOptions&) {
    if (v.isNull()) return {};
    out = static_cast<ink::Tool>(TRY(v.getInt64()));
    return {};
}

}  // namespace scribolta::json

namespace scribolta::ink {

Result<std::string> encodeStroke(const Stroke& stroke) {
    return json::encode(stroke);
}

Result<Stroke> decodeStroke(std::string_view text) {
    return json::decode<Stroke>(text);
}

// The points are shifted by the anchor's offset and the anchor is dropped, so the copy no longer
// follows tracking. The shared anchor itself is not modified.
Stroke absoluteCopy(const Stroke& stroke) {
    Stroke copy = stroke;
    if (copy.anchor) {
        const Point offset = copy.anchor->offset;
        for (Point& p : copy.Points) {
            p.X += offset.X;
            p.Y += offset.Y;
        }
        copy.anchor.reset();
    }
    return copy;
}

double toolBaseWidth(Tool tool) {
    switch (tool) {
        case Tool::Highlighter:
            return 22;
        case Tool::Pencil:
            return 2;
        case Tool::Marker:
            return 8;
        case Tool::Pen:
            return 2.5;
        case Tool::Brush:
            return 13;
        case Tool::Eraser:
            return 30;
        // Mouse, Text and any out-of-range value also get 4.
        default:
            return 4;  // Chalk and Arrow
    }
}

// An unanchored stroke always counts as seen.
bool canBeSeen(const Stroke& stroke) {
    return !stroke.anchor || stroke.anchor->visible;
}

}  // namespace scribolta::ink
