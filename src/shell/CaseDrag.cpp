// The folded pencil case under the mouse: a click opens it, a drag moves
// it, and pulling its zip sideways opens it too.
#include <cstdlib>

#include "shell/Application.h"
#include "toolbar/CaseLayout.h"

namespace scribolta::shell {

namespace {

// Farther than this (pixels, both axes together) the press is a drag.
constexpr int kDragThreshold = 5;
// Sideways pull of the zip that opens the case, in units.
constexpr double kZipPull = 35;

}  // namespace

void application::toolbarMouseDown(platform::Point client, platform::Point screen) {
    if (!compact || flat) return;
    caseDrag = true;
    caseMoved = false;
    caseZip = client.y / uiScale < toolbar::kZipUnits;
    caseDragPoint = screen;
    caseDragRect = platform_.toolbar.rect();
}

void application::toolbarMouseMove(platform::Point screen) {
    if (!caseDrag) return;
    int dx = screen.x - caseDragPoint.x, dy = screen.y - caseDragPoint.y;
    if (caseZip && std::abs(dx) > kZipPull * uiScale) {
        caseDrag = false;
        toggleCompact();
        return;
    }
    if (std::abs(dx) + std::abs(dy) > kDragThreshold) {
        caseMoved = true;
        platform_.toolbar.move({caseDragRect.left + dx, caseDragRect.top + dy});
    }
}

void application::toolbarMouseUp(platform::Point) {
    if (!caseDrag) return;
    caseDrag = false;
    if (compact && !caseMoved) toggleCompact();
}

}  // namespace scribolta::shell
