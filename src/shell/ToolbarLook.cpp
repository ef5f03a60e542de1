// The toolbar's layout, painting hooks, tooltips and logo, on the classic
// look.
#include <algorithm>

#include "embedded/logoPng.h"
#include "image/Png.h"
#include "shell/Application.h"
#include "toolbar/ButtonTable.h"
#include "toolbar/ClassicLayout.h"
#include "toolbar/ClassicLook.h"
#include "toolbar/Scale.h"

namespace scribolta::shell {

namespace {

// The monitor with the largest share of the rectangle.
std::optional<platform::Monitor> largestShare(const std::vector<platform::Monitor>& monitors,
                                              const platform::Rect& r) {
    std::optional<platform::Monitor> best;
    std::int64_t bestArea = 0;
    for (const auto& m : monitors) {
        auto i = m.bounds.intersected(r);
        std::int64_t area = static_cast<std::int64_t>(i.width()) * i.height();
        if (!i.empty() && area > bestArea) best = m, bestArea = area;
    }
    return best;
}

}  // namespace

toolbar::ToolbarState application::toolbarState() const {
    toolbar::ToolbarState st;
    st.uiScale = uiScale;
    st.compact = compact;
    st.mode = mode;
    st.color = color;
    st.colors = colors;
    st.inkSize = inkSize;
    st.isPrivate = isPrivate;
    switch (features.shared.role()) {
        case sharedview::Role::Hosting:
            st.role = toolbar::SessionRole::Hosting;
            break;
        case sharedview::Role::Participant:
            st.role = toolbar::SessionRole::Participant;
            break;
        case sharedview::Role::None:
            st.role = toolbar::SessionRole::None;
            break;
    }
    st.memberCount = features.shared.memberCount();
    st.logoPixels = logoPixels;
    st.logoWidth = logoWidth;
    st.logoHeight = logoHeight;
    return st;
}

void application::layoutStrip() {
    auto& bar = platform_.toolbar;
    if (!bar.exists()) return;
    // Only the classic bar exists on this platform for now, whatever the look.
    if (int d = bar.dpi(); d > 0) dpi = d;
    uiScale = toolbar::flatScale(dpi, platform_.screens.primaryScreenWidth());
    bar.setFontPixelHeight(toolbar::fontPixelHeight(uiScale));
    for (const auto& b : toolbar::toolButtons()) bar.showButton(toolbar::idOf(b.id), false);
    for (const auto& b : toolbar::workspaceButtons()) bar.showButton(toolbar::idOf(b.id), false);
    for (const auto& place : toolbar::flatPlaces(compact)) {
        bar.placeButton(toolbar::idOf(place.id), toolbar::scaledPlace(place, uiScale));
        bar.showButton(toolbar::idOf(place.id), true);
    }
    auto size = toolbar::flatWindowSize(uiScale, compact);
    bar.resize(size.x, size.y);
    bar.setRoundShape(toolbar::roundAway(12 * uiScale));
    keepBarVisible();
    repaintBar();
}

void application::keepBarVisible() {
    auto& bar = platform_.toolbar;
    if (!bar.exists()) return;
    auto r = bar.rect();
    auto monitors = platform_.screens.monitors();
    // A toolbar on no monitor at all (saved on a screen that is gone) is
    // left to show(), which brings it back at (40, 40).
    auto monitor = largestShare(monitors, r);
    if (!monitor) return;
    auto to = toolbar::keptVisible(r, monitor->workArea);
    if (to.x != r.left || to.y != r.top) bar.move(to);
}

void application::repaintBar() {
    if (platform_.toolbar.exists()) platform_.toolbar.repaint();
}

void application::toggleCompact() {
    compact = !compact;
    layoutStrip();
    save();
}

Result<void> application::addTips() {
    for (const auto& b : toolbar::toolButtons())
        platform_.toolbar.setTooltip(toolbar::idOf(b.id),
                                     toolbar::tooltipText(toolbar::idOf(b.id)));
    for (const auto& b : toolbar::workspaceButtons())
        platform_.toolbar.setTooltip(toolbar::idOf(b.id),
                                     toolbar::tooltipText(toolbar::idOf(b.id)));
    return {};
}

Result<void> application::loadLogo() {
    auto img = TRY(image::decodePng(embedded::logoPng()));
    logoWidth = img.width();
    logoHeight = img.height();
    logoPixels.resize(static_cast<std::size_t>(logoWidth) * logoHeight);
    auto rgba = img.rgba();
    for (std::size_t i = 0; i < logoPixels.size(); ++i) {
        logoPixels[i] = 0xFF000000u | std::uint32_t{rgba[4 * i]} << 16 |
                        std::uint32_t{rgba[4 * i + 1]} << 8 | rgba[4 * i + 2];
    }
    return {};
}

void application::paintToolbar(platform::Painter& painter, const platform::Rect& client) {
    toolbar::paintFlatBrand(painter, client, toolbarState());
}

void application::drawButton(int id, platform::Painter& painter, const platform::Rect& item,
                             bool pressed, bool focus) {
    toolbar::drawFlatControl(painter, id, item, pressed, focus, toolbarState());
}

// The classic bar can be dragged by any point that is not a button.
bool application::isCaption(platform::Point) {
    return true;
}

}  // namespace scribolta::shell
