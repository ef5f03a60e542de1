// The toolbar's layout, painting hooks, tooltips and logo, in both looks:
// the classic bar and the pencil case.
#include <algorithm>

#include "embedded/logoPng.h"
#include "image/Png.h"
#include "shell/Application.h"
#include "toolbar/ButtonTable.h"
#include "toolbar/CaseArt.h"
#include "toolbar/CaseLayout.h"
#include "toolbar/CaseLook.h"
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
    st.notebookShown = features.notebook.visible();
    st.caseArt = &caseArt;
    return st;
}

// Every button of the toolbar, in creation order.
template <typename F>
void forEachButton(F&& f) {
    for (const auto& b : toolbar::toolButtons()) f(toolbar::idOf(b.id));
    for (const auto& b : toolbar::workspaceButtons()) f(toolbar::idOf(b.id));
}

void application::layoutStrip() {
    auto& bar = platform_.toolbar;
    if (!bar.exists()) return;
    if (flat) {
        layoutFlat();
        return;
    }
    if (int d = bar.dpi(); d > 0) dpi = d;
    uiScale = toolbar::caseScale(dpi, platform_.screens.primaryScreenWidth());
    bar.setFontPixelHeight(toolbar::fontPixelHeight(uiScale));
    forEachButton([&](int id) {
        if (compact) {
            bar.showButton(id, false);
        } else if (auto box = toolbar::caseBox(id)) {
            bar.placeButton(id, toolbar::scaledPlace(*box, uiScale));
            bar.showButton(id, true);
        }
    });
    auto size = toolbar::caseWindowSize(uiScale, compact);
    bar.resize(size.x, size.y);
    caseArt = toolbar::buildCaseRaster(caseSheet, compact, size.x, size.y);
    caseRegion();
    keepBarVisible();
    repaintBar();
}

void application::layoutFlat() {
    auto& bar = platform_.toolbar;
    if (int d = bar.dpi(); d > 0) dpi = d;
    uiScale = toolbar::flatScale(dpi, platform_.screens.primaryScreenWidth());
    bar.setFontPixelHeight(toolbar::fontPixelHeight(uiScale));
    forEachButton([&](int id) { bar.showButton(id, false); });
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

// X11 has no colour-keyed windows: the key-coloured pixels of the art
// become a hole in the window's shape instead, which clicks pass through.
void application::caseRegion() {
    platform_.toolbar.setKeyShape(caseArt.Pixels, caseArt.Width, caseArt.Height);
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
    forEachButton([&](int id) { platform_.toolbar.setTooltip(id, toolbar::tooltipText(id)); });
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
    if (flat)
        toolbar::paintFlatBrand(painter, client, toolbarState());
    else
        toolbar::paintCaseBrand(painter, toolbarState());
}

void application::drawButton(int id, platform::Painter& painter, const platform::Rect& item,
                             bool pressed, bool focus) {
    if (flat)
        toolbar::drawFlatControl(painter, id, item, pressed, focus, toolbarState());
    else
        toolbar::drawCaseControl(painter, id, item, pressed, focus, toolbarState());
}

// The classic bar and the open case can be dragged by any point that is not
// a button; the folded case answers presses itself (toolbarMouseDown).
bool application::isCaption(platform::Point) {
    return flat || !compact;
}

}  // namespace scribolta::shell
