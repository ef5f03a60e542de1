#pragma once
// The ink records shared by the whole desktop side: tools, colours and the
// stroke with its JSON form (the form stored in notebook pages and carried on
// the ink clipboard).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/Base64.h"
#include "base/Error.h"
#include "base/JsonFields.h"
#include "ink/InkAnchor.h"
#include "ink/Point.h"

namespace scribolta::ink {

// The ink tools, stored as plain integers in JSON. The values are part of the
// stored format and never change.
enum class Tool : std::int64_t {
    Mouse = 0,  // pass-through; never makes ink
    Chalk = 1,
    Highlighter = 2,
    Arrow = 3,
    Pencil = 4,
    Marker = 5,
    Pen = 6,
    Brush = 7,
    Eraser = 8,
    Text = 9,
};

}  // namespace scribolta::ink

namespace scribolta::json {

template <>
struct Codec<ink::Tool> {
    static void write(Writer& w, ink::Tool v);
    static Result<void> read(Value v, ink::Tool& out, const ReadOptions&);
    static bool isEmpty(ink::Tool v) { return v == ink::Tool::Mouse; }
};

}  // namespace scribolta::json

namespace scribolta::ink {

struct InkColor {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;

    bool operator==(const InkColor&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("R", &InkColor::R), json::field("G", &InkColor::G),
                          json::field("B", &InkColor::B)};
    }
};

struct Stroke {
    // Pose shared with the other strokes bound to the same tracked window;
    // when set, Points are relative to its offset. Never written to JSON.
    std::shared_ptr<inkAnchor> anchor;
    // The shared-session mark this stroke shows; empty for local ink.
    std::string CollabID;
    ink::Tool Tool = ink::Tool::Mouse;
    InkColor Color;
    // Line width in pixels, already scaled by ink size and screen density.
    // For text notes: the font's pixel size.
    double Width = 0;
    // The polyline. Arrows use only the first and last point; text notes use
    // the first point as the mask's top-left corner.
    std::vector<Point> Points;
    std::string Text;
    // Text notes: coverage, one byte per pixel (0 transparent, 255 opaque),
    // row by row, MaskWidth × MaskHeight bytes.
    Bytes Mask;
    std::int64_t MaskWidth = 0;
    std::int64_t MaskHeight = 0;

    bool operator==(const Stroke&) const = default;

    static constexpr auto jsonFields() {
        return std::tuple{json::field("CollabID", &Stroke::CollabID, json::OmitEmpty),
                          json::field("Tool", &Stroke::Tool),
                          json::field("Color", &Stroke::Color),
                          json::field("Width", &Stroke::Width),
                          json::field("Points", &Stroke::Points, json::NullIfEmpty),
                          json::field("Text", &Stroke::Text, json::OmitEmpty),
                          json::field("Mask", &Stroke::Mask, json::OmitEmpty),
                          json::field("MaskWidth", &Stroke::MaskWidth, json::OmitEmpty),
                          json::field("MaskHeight", &Stroke::MaskHeight, json::OmitEmpty)};
    }
};

// The JSON form of one stroke. Encoding fails for coordinates or widths that
// are NaN or infinite, which JSON cannot hold.
Result<std::string> encodeStroke(const Stroke& stroke);
// Missing members keep their zero values; unknown members are ignored.
Result<Stroke> decodeStroke(std::string_view text);

// A copy whose points are absolute (the anchor's offset added) and that no
// longer refers to the anchor. Strokes without an anchor are copied as they
// are.
Stroke absoluteCopy(const Stroke& stroke);

// True when the stroke is drawn: it has no anchor, or its anchor is visible.
bool canBeSeen(const Stroke& stroke);

// The line width of a tool at ink size 1 and 96 dpi.
double toolBaseWidth(Tool tool);

}  // namespace scribolta::ink
