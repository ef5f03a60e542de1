#pragma once
// Where the page sits in the notebook window: scaled to fit below the
// buttons, centred across, 54 pixels from the top.

#include <algorithm>
#include <cmath>

#include "ink/Point.h"
#include "notebook/NotebookDocument.h"
#include "platform/Geometry.h"
#include "platform/NotebookWindow.h"

namespace scribolta::notebook {

inline constexpr int kCanvasTop = 54;

inline platform::Rect noteCanvas(platform::Size client) {
    const double aw = std::max(1, client.width - 24), ah = std::max(1, client.height - 66);
    const double scale = std::min(aw / kPageWidth, ah / kPageHeight);
    const int width = std::max(1, static_cast<int>(std::floor(kPageWidth * scale)));
    const int height = std::max(1, static_cast<int>(std::floor(kPageHeight * scale)));
    const int x = (client.width - width) / 2;
    return {x, kCanvasTop, x + width, kCanvasTop + height};
}

// A window point in page units; points off the canvas map outside the page.
inline ink::Point pagePoint(const platform::Rect& canvas, platform::Point p) {
    return {static_cast<double>(p.x - canvas.left) * kPageWidth / canvas.width(),
            static_cast<double>(p.y - canvas.top) * kPageHeight / canvas.height()};
}

}  // namespace scribolta::notebook
