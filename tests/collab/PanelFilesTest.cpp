#include <gtest/gtest.h>

#include <deque>
#include <regex>
#include <set>
#include <string>

#include "collab/PanelFiles.h"

namespace scribolta::collab {
namespace {

std::string textOf(const PanelFile& file) {
    return {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()};
}

// Every path a file of the page loads: the page's own references, script
// imports and the style sheet's fonts.
std::set<std::string> referencesOf(const PanelFile& file) {
    struct Reference {
        std::string_view extension;
        std::regex pattern;
        std::string prefix;
    };
    static const Reference references[] = {
        {".html", std::regex(R"re((?:src|href)="(/[^"]*)")re"), ""},
        {".js", std::regex(R"(from '\./([a-z]+\.js)')"), "/"},
        {".css", std::regex(R"re(url\("(/[^"]+)"\))re"), ""},
    };
    std::set<std::string> found;
    const std::string text = textOf(file);
    for (const auto& ref : references) {
        if (!file.path.ends_with(ref.extension)) continue;
        for (std::sregex_iterator it(text.begin(), text.end(), ref.pattern), end; it != end; ++it)
            found.insert(ref.prefix + (*it)[1].str());
    }
    return found;
}

// The page loads its parts by path; a part missing from the table would only
// show in the browser, as a page that never starts.
TEST(PanelFilesTest, EveryPathThePageLoadsIsCarried) {
    std::set<std::string> loaded{"/index.html"};
    std::deque<std::string> toVisit{"/index.html"};
    while (!toVisit.empty()) {
        const std::string path = toVisit.front();
        toVisit.pop_front();
        const PanelFile* file = findPanelFile(path);
        ASSERT_NE(file, nullptr) << path << " is loaded but not carried";
        ASSERT_FALSE(file->bytes.empty()) << path;
        if (path.ends_with(".js")) {
            EXPECT_EQ(file->contentType, "text/javascript; charset=utf-8") << path;
        }
        for (const auto& next : referencesOf(*file))
            if (loaded.insert(next).second) toVisit.push_back(next);
    }
    for (const char* part : {"/app.js", "/viewer.js", "/style.css", "/logo.png", "/marker.ttf"})
        EXPECT_TRUE(loaded.contains(part)) << part << " is never loaded";
    EXPECT_EQ(findPanelFile("/index.html")->contentType, "text/html; charset=utf-8");
    EXPECT_EQ(findPanelFile("/style.css")->contentType, "text/css; charset=utf-8");
    EXPECT_EQ(findPanelFile("/logo.png")->contentType, "image/png");
    EXPECT_EQ(findPanelFile("/marker.ttf")->contentType, "font/ttf");
    EXPECT_EQ(findPanelFile("/"), nullptr);
    EXPECT_EQ(findPanelFile("/api/state"), nullptr);
}

// The panel's Content-Security-Policy refuses inline scripts and handlers.
TEST(PanelFilesTest, ThePageHasNoInlineScript) {
    const std::string html = textOf(*findPanelFile("/index.html"));
    EXPECT_FALSE(std::regex_search(html, std::regex(R"(<script(?![^>]*\ssrc=)[^>]*>)")));
    EXPECT_FALSE(std::regex_search(html, std::regex(R"(\son[a-z]+\s*=)", std::regex::icase)));
    EXPECT_FALSE(std::regex_search(html, std::regex(R"(javascript:)", std::regex::icase)));
}

}  // namespace
}  // namespace scribolta::collab
