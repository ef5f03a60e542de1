/*
 * Checks the panelPageFiles table. Every file in it is scanned for the paths it loads: src/href in
 * HTML, "./x.js" imports in scripts and url() in the style sheet. Each path found must be in the
 * table, and scripts must carry the JavaScript content type. A second test checks that index.html
 * holds no inline script that the panel's policy would block.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "collab/PanelPage.h"

namespace scribolta::collab {
namespace {

std::string textOf(const PanelPageFile& file) {
    return {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()};
}

// Linear scan of the table. Returns null for a path it does not carry.
const PanelPageFile* find(std::string_view path) {
    for (const auto& file : panelPageFiles())
        if (file.path == path) return &file;
    return nullptr;
}

// The page loads its parts by path; a part missing from the table would only
// show in the browser, as a page that never starts.
TEST(PanelPageTest, EveryPathThePageLoadsIsCarried) {
    struct Reference {
        std::string_view extension;
        std::regex pattern;
        std::string prefix;
    };
    // Script imports are relative ("./viewer.js"), so the "/" prefix turns them into table paths.
    // HTML and CSS references are captured only when they already start with '/'.
    const Reference references[] = {
        {".html", std::regex(R"re((?:src|href)="(/[^"]*)")re"), ""},
        {".js", std::regex(R"(from '\./([a-z]+\.js)')"), "/"},
        {".css", std::regex(R"re(url\("(/[^"]+)"\))re"), ""},
    };
    std::set<std::string> loaded;
    // Every file in the table is scanned, not only those reachable from index.html.
    for (const auto& file : panelPageFiles()) {
        ASSERT_FALSE(file.bytes.empty()) << file.path;
        const std::string text = textOf(file);
        for (const auto& ref : references) {
            if (!file.path.ends_with(ref.extension)) continue;
            for (std::sregex_iterator it(text.begin(), text.end(), ref.pattern), end; it != end;
                 ++it)
                loaded.insert(ref.prefix + (*it)[1].str());
        }
    }
    // The core parts must each be referenced somewhere, or the page would never fetch them.
    for (const char* part : {"/app.js", "/style.css", "/logo.png", "/marker.ttf", "/viewer.js"})
        EXPECT_TRUE(loaded.contains(part)) << part << " is never loaded";
    for (const auto& path : loaded) {
        const PanelPageFile* file = find(path);
        ASSERT_NE(file, nullptr) << path;
        if (path.ends_with(".js")) {
            EXPECT_EQ(file->contentType, "text/javascript; charset=utf-8");
        }
    }
    EXPECT_EQ(find("/index.html")->contentType, "text/html; charset=utf-8");
    EXPECT_EQ(find("/marker.ttf")->contentType, "font/ttf");
}

// The panel's Content-Security-Policy refuses inline scripts and handlers.
TEST(PanelPageTest, ThePageHasNoInlineScript) {
    const std::string html = textOf(*find("/index.html"));
    // The three checks look for a script tag without a src attribute, an on... event-handler
    // attribute, and a javascript: URL in any letter case.
    EXPECT_FALSE(std::regex_search(html, std::regex(R"(<script(?![^>]*\ssrc=)[^>]*>)")));
    EXPECT_FALSE(std::regex_search(html, std::regex(R"(\son[a-z]+\s*=)", std::regex::icase)));
    EXPECT_FALSE(std::regex_search(html, std::regex(R"(javascript:)", std::regex::icase)));
}

}  // namespace
}  // namespace scribolta::collab
