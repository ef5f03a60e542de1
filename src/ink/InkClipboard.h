#pragma once
// The ink clipboard payload: copied strokes as JSON, so that pasting into the
// program gives editable ink again, and the picture of the same strokes on
// white for every other program.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/Base64.h"
#include "base/Error.h"
#include "ink/Stroke.h"

namespace scribolta::ink {

// Limits a payload must meet to be pasted.
inline constexpr std::size_t kInkClipboardMaxBlock = 16777217;  // JSON plus its zero byte
inline constexpr std::size_t kInkClipboardMaxJson = 16777216;
inline constexpr std::size_t kInkClipboardMaxStrokes = 10000;
inline constexpr std::size_t kInkClipboardMaxPoints = 250000;
inline constexpr double kInkClipboardMaxWidth = 512;
inline constexpr std::int64_t kInkClipboardMaxMaskWidth = 2000;
inline constexpr std::int64_t kInkClipboardMaxMaskHeight = 1000;
inline constexpr double kInkClipboardMaxCoordinate = 100000;
inline constexpr double kInkClipboardMaxImagePixels = 16000000;

// {"Version": 1, "Strokes": [...]} for copies of the strokes without
// CollabID, as UTF-8 JSON without the trailing zero byte that the clipboard
// block adds. The result is decoded again before it is returned, so nothing
// that would fail to paste back is ever copied: the bytes come with that
// check's error.
Result<Bytes> encodeInkClipboard(std::span<const Stroke> strokes);

// Reads a payload (trailing zero bytes are ignored) and checks every limit,
// stroke by stroke in order. Errors: "Appunti troppo grandi", "Appunti
// Scribolta non validi", "Tratti negli Appunti non validi", "Coordinate negli
// Appunti non valide", or the JSON reader's own. The strokes come without
// CollabID.
Result<std::vector<Stroke>> decodeInkClipboard(std::span<const std::uint8_t> bytes);

// The strokes pasted 4 pixels inside a raster just large enough for their
// bounds, as RGBA bytes, opaque over white. Error: "Selezione troppo grande
// per gli Appunti" above 16,000,000 pixels.
struct InkPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};
Result<InkPicture> inkClipboardPicture(std::span<const Stroke> strokes);

// The same picture as a PNG file.
Result<Bytes> inkClipboardPNG(std::span<const Stroke> strokes);

}  // namespace scribolta::ink
