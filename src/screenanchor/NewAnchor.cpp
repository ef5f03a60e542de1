/*
 * Chooses the patches of a new anchor around a point of interest. Grid blocks near the point are
 * rated by blockQuality, weighted down with distance, and sorted best first. Corners are then
 * taken greedily, up to maxPatches, while they keep apart from those already taken, and each one
 * becomes a patch through makePatch.
 */
#include <algorithm>
#include <cmath>

#include "screenanchor/Anchor.h"
#include "screenanchor/Constants.h"
#include "screenanchor/PatchBuilder.h"

namespace scribolta::screenanchor {

namespace {

using namespace detail;

struct Corner {
    std::int64_t x = 0;
    std::int64_t y = 0;
    double quality = 0;
};

// No frame is this large, so clamping a point of interest to it changes no
// result; it keeps the corner arithmetic below from overflowing.
constexpr std::int64_t farAway = std::int64_t{1} << 40;

// Divides by one plus the distance from the block's centre to p, in units of distanceScale: a
// block at p keeps all its quality, and one exactly distanceScale away keeps half.
double distanceWeighted(double quality, std::int64_t x, std::int64_t y, Point p) {
    const double dx = static_cast<double>(x + patchWidth / 2 - p.x);
    const double dy = static_cast<double>(y + patchHeight / 2 - p.y);
    const double d = std::sqrt(dx * dx + dy * dy);
    return quality / (1 + d / distanceScale);
}

std::vector<Corner> usableCorners(const Frame& frame, Point p) {
    // Reach is a third of the frame's longer side, capped at maxReach; a 1920 x 1080 frame gives
    // 640 before the cap.
    const std::int64_t reach = std::min(std::max(frame.W, frame.H) / 3, maxReach);
    std::vector<Corner> kept;
    for (std::int64_t y = std::max(p.y - reach, edgeMargin);
         y + patchHeight < frame.H - edgeMargin && y < p.y + reach; y += cornerStepY) {
        for (std::int64_t x = std::max(p.x - reach, edgeMargin);
             x + patchWidth < frame.W - edgeMargin && x < p.x + reach; x += cornerStepX) {
            const double quality = blockQuality(frame, x, y);
            if (quality > 0) kept.push_back({x, y, distanceWeighted(quality, x, y, p)});
        }
    }
    return kept;
}

bool spacedFrom(const Corner& c, const std::vector<Corner>& taken) {
    return std::ranges::all_of(taken, [&](const Corner& t) {
        // Two corners clash only when they are close on both axes; with nothing taken yet, the
        // first corner always passes.
        return std::abs(c.x - t.x) >= spacingX || std::abs(c.y - t.y) >= spacingY;
    });
}

}  // namespace

Anchor New(const Frame& frame, Point p) {
    Anchor anchor;
    anchor.w_ = frame.W;
    anchor.h_ = frame.H;
    // A malformed frame gives an anchor of the frame's size with no patches, which is never Ready.
    if (!wellFormed(frame)) return anchor;
    p.x = std::clamp(p.x, -farAway, farAway);
    p.y = std::clamp(p.y, -farAway, farAway);

    std::vector<Corner> corners = usableCorners(frame, p);
    // Equal qualities keep the scan order, so that the same frame always
    // gives the same anchor.
    std::ranges::stable_sort(corners, std::greater<>{}, &Corner::quality);

    std::vector<Corner> taken;
    for (const Corner& c : corners) {
        if (taken.size() == maxPatches) break;
        if (spacedFrom(c, taken)) taken.push_back(c);
    }
    for (const Corner& c : taken) {
        patch chosen = makePatch(frame, c.x, c.y);
        // The stored quality is the distance-weighted one, not the one makePatch computed.
        chosen.quality = c.quality;
        anchor.patches_.push_back(std::move(chosen));
    }
    return anchor;
}

bool Anchor::Ready() const {
    return patches_.size() >= 2;
}

}  // namespace scribolta::screenanchor
