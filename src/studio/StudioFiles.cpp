/*
 * Serves the studio's web page from bytes compiled into the program. A table pairs each absolute
 * URL path with its content type and bytes, covering the page, its scripts and stylesheet, the
 * vendored PDF and font libraries, a font, and the notices of the bundled third-party works.
 * findStudioFile looks a request path up in that table. The font is the one entry whose type is a
 * literal string rather than a named constant.
 */
#include "studio/StudioFiles.h"

#include <array>

#include "embedded/studioAiJs.h"
#include "embedded/studioApiJs.h"
#include "embedded/studioAppBundleJs.h"
#include "embedded/studioDejaVuTtf.h"
#include "embedded/studioDomJs.h"
#include "embedded/studioExportsJs.h"
#include "embedded/studioFontkitJs.h"
#include "embedded/studioIndexHtml.h"
#include "embedded/studioMarksJs.h"
#include "embedded/studioNoticeDejaVu.h"
#include "embedded/studioNoticeFontkit.h"
#include "embedded/studioNoticeLlama.h"
#include "embedded/studioNoticePdfLib.h"
#include "embedded/studioNoticePdfjs.h"
#include "embedded/studioNoticeQwen.h"
#include "embedded/studioPdfLibJs.h"
#include "embedded/studioPdfMjs.h"
#include "embedded/studioPdfWorkerMjs.h"
#include "embedded/studioSavingJs.h"
#include "embedded/studioShotsJs.h"
#include "embedded/studioStateJs.h"
#include "embedded/studioStyleCss.h"
#include "embedded/studioViewerJs.h"

namespace scribolta::studio {

namespace {
using namespace net::contentType;

// Built on first use: the byte spans come from other translation units.
std::span<const StudioFile> files() {
    // A function-local static is initialized once, on the first call, even when several threads
    // call at once. The array's size is deduced from the list, so adding an entry needs no count
    // changed elsewhere.
    static const std::array table{
        StudioFile{"/index.html", html, web::studioIndexHtml()},
        StudioFile{"/app.js", script, web::studioAppBundleJs()},
        StudioFile{"/api.js", script, web::studioApiJs()},
        StudioFile{"/dom.js", script, web::studioDomJs()},
        StudioFile{"/state.js", script, web::studioStateJs()},
        StudioFile{"/saving.js", script, web::studioSavingJs()},
        StudioFile{"/marks.js", script, web::studioMarksJs()},
        StudioFile{"/viewer.js", script, web::studioViewerJs()},
        StudioFile{"/exports.js", script, web::studioExportsJs()},
        StudioFile{"/shots.js", script, web::studioShotsJs()},
        StudioFile{"/ai.js", script, web::studioAiJs()},
        StudioFile{"/style.css", css, web::studioStyleCss()},
        StudioFile{"/vendor/pdf.mjs", script, web::studioPdfMjs()},
        StudioFile{"/vendor/pdf.worker.mjs", script, web::studioPdfWorkerMjs()},
        StudioFile{"/vendor/pdf-lib.min.js", script, web::studioPdfLibJs()},
        StudioFile{"/vendor/fontkit.min.js", script, web::studioFontkitJs()},
        StudioFile{"/fonts/DejaVuSans.ttf", "font/ttf", web::studioDejaVuTtf()},
        StudioFile{"/notices/pdfjs-dist.txt", text, web::studioNoticePdfjs()},
        StudioFile{"/notices/pdf-lib.txt", text, web::studioNoticePdfLib()},
        StudioFile{"/notices/fontkit.txt", text, web::studioNoticeFontkit()},
        StudioFile{"/notices/dejavu-fonts.txt", text, web::studioNoticeDejaVu()},
        StudioFile{"/notices/llama.cpp.txt", text, web::studioNoticeLlama()},
        StudioFile{"/notices/qwen3.txt", text, web::studioNoticeQwen()},
    };
    // The span views the static array, which lives until the program ends, so callers may keep it.
    return table;
}

}  // namespace

// Each lookup goes through files(), so whichever request comes first builds the table.
const StudioFile* findStudioFile(std::string_view path) {
    return net::findEmbeddedFile(files(), path);
}

}  // namespace scribolta::studio
