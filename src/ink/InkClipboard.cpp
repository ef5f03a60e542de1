/*
 * Turns strokes into the ink clipboard's versioned JSON and back, checking every size and range
 * limit on the way in. Encoding decodes its own output, so anything that could not be pasted back
 * is refused. The picture form pastes the strokes into a temporary Drawing just larger than their
 * bounds, then flattens its premultiplied pixels onto white.
 */
#include "ink/InkClipboard.h"

#include <cmath>
#include <string_view>
#include <tuple>

#include "base/JsonMapping.h"
#include "image/Image.h"
#include "image/Png.h"
#include "ink/Drawing.h"
#include "ink/StrokeRasterizer.h"

namespace scribolta::ink {
namespace {

// Strokes uses NullIfEmpty, so an empty list is written as null.
struct InkClipboardPayload {
    std::int64_t Version = 0;
    std::vector<Stroke> Strokes;

    static constexpr auto jsonFields() {
        return std::tuple{json::field("Version", &InkClipboardPayload::Version),
                          json::field("Strokes", &InkClipboardPayload::Strokes, json::NullIfEmpty)};
    }
};

constexpr std::int64_t kPayloadVersion = 1;

// The tool must lie between Chalk and Text, which excludes Mouse and any other integer the reader
// accepts. The width must lie in (0, 512]. The mask must hold exactly MaskWidth × MaskHeight
// bytes, at most 2000 × 1000, so the product cannot overflow.
bool strokeWithinLimits(const Stroke& s) {
    const auto tool = static_cast<std::int64_t>(s.Tool);
    if (tool < static_cast<std::int64_t>(Tool::Chalk) ||
        tool > static_cast<std::int64_t>(Tool::Text))
        return false;
    if (s.Points.empty()) return false;
    if (!std::isfinite(s.Width) || !(s.Width > 0) || s.Width > kInkClipboardMaxWidth) return false;
    if (s.MaskWidth < 0 || s.MaskHeight < 0) return false;
    if (s.MaskWidth > kInkClipboardMaxMaskWidth || s.MaskHeight > kInkClipboardMaxMaskHeight)
        return false;
    return static_cast<std::size_t>(s.MaskWidth * s.MaskHeight) == s.Mask.size();
}

// Finite and within ±100000 on each axis.
bool coordinateWithinLimits(double v) {
    return std::isfinite(v) && std::abs(v) <= kInkClipboardMaxCoordinate;
}

}  // namespace

Result<Bytes> encodeInkClipboard(std::span<const Stroke> strokes) {
    InkClipboardPayload payload{kPayloadVersion, {}};
    payload.Strokes.reserve(strokes.size());
    for (const Stroke& s : strokes) {
        Stroke copy = s;
        copy.CollabID.clear();
        payload.Strokes.push_back(std::move(copy));
    }
    const std::string text = TRY(json::encode(payload));
    Bytes bytes(text.begin(), text.end());
    // An empty selection fails here with "Appunti Scribolta non validi", because decoding needs at
    // least one stroke.
    TRY(decodeInkClipboard(bytes));
    return bytes;
}

Result<std::vector<Stroke>> decodeInkClipboard(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
    if (bytes.size() > kInkClipboardMaxJson) return failure("Appunti troppo grandi");
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    InkClipboardPayload payload = TRY(json::decode<InkClipboardPayload>(text));
    if (payload.Version != kPayloadVersion || payload.Strokes.empty() ||
        payload.Strokes.size() > kInkClipboardMaxStrokes)
        return failure("Appunti Scribolta non validi");
    // Points are counted across all strokes, and checking stops at the first stroke that fails.
    std::size_t points = 0;
    for (Stroke& s : payload.Strokes) {
        if (!strokeWithinLimits(s)) return failure("Tratti negli Appunti non validi");
        points += s.Points.size();
        if (points > kInkClipboardMaxPoints) return failure("Tratti negli Appunti non validi");
        for (const Point& p : s.Points) {
            if (!coordinateWithinLimits(p.X) || !coordinateWithinLimits(p.Y))
                return failure("Coordinate negli Appunti non valide");
        }
        // Any CollabID present in the JSON is dropped.
        s.CollabID.clear();
    }
    return std::move(payload.Strokes);
}

Result<InkPicture> inkClipboardPicture(std::span<const Stroke> strokes) {
    const InkBounds b = inkBounds(strokes);
    // Written so that NaN, and the infinite bounds of strokes without
    // points, give the smallest picture.
    double width = std::ceil(b.maxX - b.minX) + 8, height = std::ceil(b.maxY - b.minY) + 8;
    if (!(width >= 1)) width = 1;
    if (!(height >= 1)) height = 1;
    // Checked in double before the casts. Since each side is at least 1, neither side can exceed
    // 16,000,000, so both fit an int.
    if (width * height > kInkClipboardMaxImagePixels)
        return failure("Selezione troppo grande per gli Appunti");

    Drawing drawing;
    drawing.Resize(static_cast<int>(width), static_cast<int>(height));
    drawing.Paste(strokes, 4, 4);

    InkPicture picture{drawing.Width, drawing.Height, {}};
    picture.rgba.resize(drawing.Pixels.size() * 4);
    std::uint8_t* out = picture.rgba.data();
    for (const std::uint32_t px : drawing.Pixels) {
        // Premultiplied colour over white: channel + (255 − alpha).
        const std::uint32_t clear = 255 - (px >> 24);
        *out++ = static_cast<std::uint8_t>(((px >> 16) & 255) + clear);
        *out++ = static_cast<std::uint8_t>(((px >> 8) & 255) + clear);
        *out++ = static_cast<std::uint8_t>((px & 255) + clear);
        *out++ = 255;
    }
    return picture;
}

Result<Bytes> inkClipboardPNG(std::span<const Stroke> strokes) {
    InkPicture picture = TRY(inkClipboardPicture(strokes));
    const image::Image img =
        TRY(image::Image::fromRgba(picture.width, picture.height, std::move(picture.rgba)));
    return image::encodePng(img);
}

}  // namespace scribolta::ink
