/*
 * Maps each path of the panel page to its content type and to bytes built into the program, and
 * answers lookups by exact path through the shared embedded-file search. The table is a
 * function-local static filled on the first lookup, so the spans from the embedded units are read
 * only after those units exist. Every later lookup reuses that table.
 */
#include "collab/PanelFiles.h"

#include <array>

#include "embedded/panelApiJs.h"
#include "embedded/panelAppJs.h"
#include "embedded/panelCommandsJs.h"
#include "embedded/panelDashboardJs.h"
#include "embedded/panelDomJs.h"
#include "embedded/panelIndexHtml.h"
#include "embedded/panelLogoPng.h"
#include "embedded/panelMarkerTtf.h"
#include "embedded/panelMarksJs.h"
#include "embedded/panelPageJs.h"
#include "embedded/panelSetupJs.h"
#include "embedded/panelStyleCss.h"
#include "embedded/panelViewerJs.h"

namespace scribolta::collab {

namespace {
using namespace net::contentType;

// Built on first use: the byte spans come from other translation units.
std::span<const PanelFile> files() {
    // Thirteen entries, one per path. html, script and css come through the using-directive above,
    // and the image and font types are written out here.
    static const std::array table{
        PanelFile{"/index.html", html, webui::panelIndexHtml()},
        PanelFile{"/app.js", script, webui::panelAppJs()},
        PanelFile{"/api.js", script, webui::panelApiJs()},
        PanelFile{"/commands.js", script, webui::panelCommandsJs()},
        PanelFile{"/dashboard.js", script, webui::panelDashboardJs()},
        PanelFile{"/dom.js", script, webui::panelDomJs()},
        PanelFile{"/marks.js", script, webui::panelMarksJs()},
        PanelFile{"/page.js", script, webui::panelPageJs()},
        PanelFile{"/setup.js", script, webui::panelSetupJs()},
        PanelFile{"/viewer.js", script, webui::panelViewerJs()},
        PanelFile{"/style.css", css, webui::panelStyleCss()},
        PanelFile{"/logo.png", "image/png", webui::panelLogoPng()},
        PanelFile{"/marker.ttf", "font/ttf", webui::panelMarkerTtf()},
    };
    // The array is static, so the span returned stays valid until the program ends.
    return table;
}

}  // namespace

const PanelFile* findPanelFile(std::string_view path) {
    // After the first call, files() only hands back the existing table, so a lookup costs just the
    // search.
    return net::findEmbeddedFile(files(), path);
}

}  // namespace scribolta::collab
