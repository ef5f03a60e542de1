#include "ink/Stroke.h"

namespace scribolta::ink {

Result<std::string> encodeStroke(const Stroke& stroke) {
    return json::encode(stroke);
}

Result<Stroke> decodeStroke(std::string_view text) {
    return json::decode<Stroke>(text);
}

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

bool canBeSeen(const Stroke& stroke) {
    return !stroke.anchor || stroke.anchor->visible;
}

}  // namespace scribolta::ink
