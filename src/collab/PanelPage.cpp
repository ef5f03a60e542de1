/*
 * Lists the thirteen files of the panel page, each under one path with its content type and
 * built-in bytes. They are kept in one static table that is handed out as a span. The table is
 * made on the first call to panelPageFiles, after the embedded units have set up their bytes. It
 * lives until the program ends, so callers may keep the span and the views inside it.
 */
#include "collab/PanelPage.h"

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
// The three text types name charset=utf-8, so browsers read the HTML, scripts and style sheet as
// UTF-8. The image and font types below carry no charset.
constexpr std::string_view html = "text/html; charset=utf-8";
constexpr std::string_view script = "text/javascript; charset=utf-8";
constexpr std::string_view css = "text/css; charset=utf-8";
}  // namespace

// Every call returns a span over the same array. No index by path is kept here, so finding a path
// means scanning the thirteen entries.
std::span<const PanelPageFile> panelPageFiles() {
    // Built on first use: the byte spans come from other translation units.
    static const std::array files{
        PanelPageFile{"/index.html", html, webui::panelIndexHtml()},
        PanelPageFile{"/app.js", script, webui::panelAppJs()},
        PanelPageFile{"/api.js", script, webui::panelApiJs()},
        PanelPageFile{"/commands.js", script, webui::panelCommandsJs()},
        PanelPageFile{"/dashboard.js", script, webui::panelDashboardJs()},
        PanelPageFile{"/dom.js", script, webui::panelDomJs()},
        PanelPageFile{"/marks.js", script, webui::panelMarksJs()},
        PanelPageFile{"/page.js", script, webui::panelPageJs()},
        PanelPageFile{"/setup.js", script, webui::panelSetupJs()},
        PanelPageFile{"/viewer.js", script, webui::panelViewerJs()},
        PanelPageFile{"/style.css", css, webui::panelStyleCss()},
        PanelPageFile{"/logo.png", "image/png", webui::panelLogoPng()},
        PanelPageFile{"/marker.ttf", "font/ttf", webui::panelMarkerTtf()},
    };
    // The span refers to the static array, so it remains valid after this function returns.
    return files;
}

}  // namespace scribolta::collab
