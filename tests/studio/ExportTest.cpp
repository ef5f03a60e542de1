/*
 * Checks exports two ways: the pure rules checkExport and contentDisposition through case tables,
 * and the full path through AppFixture, where a POST to /api/export stores a body and returns an
 * id URL that later GETs serve. The helpers save and onDisk wrap that POST and count the export
 * folder, and the fixture's clock is advanced to reach the count and age limits.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "AppFixture.h"
#include "net/RawClient.h"
#include "studio/ExportStore.h"
#include "support/Matchers.h"

namespace scribolta::studio {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::Succeeds;
using testing::AppFixture;

TEST(ExportRulesTest, NamesAndFormats) {
    struct Case {
        std::string name;
        std::string type;
        std::string_view error;  // empty: accepted
    };
    // The long names bracket the length limit: 197 'a' plus ".pdf" is 201 bytes and refused, 196
    // plus ".pdf" is 200 and accepted. The NUL row is built with an explicit length of 6 so the
    // NUL is kept.
    const Case cases[] = {
        {"relazione.pdf", "application/pdf", ""},
        {"RELAZIONE.PDF", "application/pdf; charset=binary", ""},
        {"relazione.png", "application/pdf", badExportFormatText},
        {"progetto.scribolta", "application/json", ""},
        {"pagina.html", "text/html; charset=utf-8", ""},
        {"immagine.png", "Image/PNG", ""},
        {"immagine.jpg", "image/jpeg", badExportFormatText},
        {"", "application/pdf", badExportNameText},
        {std::string(197, 'a') + ".pdf", "application/pdf", badExportNameText},
        {std::string(196, 'a') + ".pdf", "application/pdf", ""},
        {"../x.pdf", "application/pdf", badExportNameText},
        {"a\\x.pdf", "application/pdf", badExportNameText},
        {"a\r\n.pdf", "application/pdf", badExportNameText},
        {std::string("a\0.pdf", 6), "application/pdf", badExportNameText},
    };
    for (const auto& c : cases) {
        auto r = checkExport(c.name, c.type);
        if (c.error.empty())
            EXPECT_THAT(r, Succeeds()) << c.name;
        else
            EXPECT_THAT(r, ErrorIs(c.error)) << c.name;
    }
}

TEST(ExportRulesTest, ContentDisposition) {
    struct Case {
        std::string name, header;
    };
    // Plain names go in a quoted filename with inner quotes backslash-escaped. A non-ASCII letter
    // or a tab switches to filename* with percent-encoding, so "à" becomes its UTF-8 bytes %C3%A0.
    const Case cases[] = {
        {"relazione finale.pdf", "attachment; filename=\"relazione finale.pdf\""},
        {"a \"b\".pdf", "attachment; filename=\"a \\\"b\\\".pdf\""},
        {"città.pdf", "attachment; filename*=utf-8''citt%C3%A0.pdf"},
        {"tab\t.pdf", "attachment; filename*=utf-8''tab%09.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(contentDisposition(c.name), c.header);
}

class ExportTest : public AppFixture {
  protected:
    // The name must already be URL-encoded for the query. The helper expects 200 and returns the
    // "url" member of the JSON answer.
    std::string save(const std::string& name, const std::string& type, std::string body) {
        auto r = call({.method = "POST",
                       .path = "/api/export?name=" + name,
                       .body = std::move(body),
                       .contentType = type});
        EXPECT_EQ(r.status, 200) << r.body;
        struct U {
            std::string Url;
            static constexpr auto jsonFields() { return std::tuple{json::field("url", &U::Url)}; }
        };
        return decoded<U>(r).Url;
    }
    // Counts every entry under the export root, whatever its name.
    std::size_t onDisk() {
        std::size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(app->exports().root()))
            ++n;
        return n;
    }
};

TEST_F(ExportTest, DownloadWithItsNameAndRanges) {
    std::string pdf = "%PDF-1.7 contenuto dell'export";
    // The space and "à" arrive percent-encoded and come back as the same bytes in the filename*
    // form below.
    auto url = save("Relazione%20citt%C3%A0.PDF", "application/pdf", pdf);
    ASSERT_THAT(url, ::testing::MatchesRegex("/api/export\\?id=[a-f0-9]{32}"));
    struct stat st {};
    // The id after '=' is also the file's name under the export root, and only its owner may read
    // or write it.
    ASSERT_EQ(::stat((app->exports().root() + "/" + url.substr(url.find('=') + 1)).c_str(), &st),
              0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second GET shows that one download does not use up the export.
    for (int twice = 0; twice < 2; ++twice) {
        auto r = get(url);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, pdf);
        EXPECT_EQ(r.headers.get("Content-Type"), "application/pdf");
        EXPECT_EQ(r.headers.get("Content-Disposition"),
                  "attachment; filename*=utf-8''Relazione%20citt%C3%A0.PDF");
        EXPECT_FALSE(r.headers.has("Last-Modified"));
    }
    net::Headers range;
    // Bytes 5 to 7 inclusive of "%PDF-1.7 ..." are '1', '.', '7'. The Content-Range ends with the
    // full 30-byte size.
    range.set("Range", "bytes=5-7");
    auto part = call({.path = url, .headers = range});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, "1.7");
    EXPECT_EQ(part.headers.get("Content-Range"), "bytes 5-7/" + std::to_string(pdf.size()));
    range.set("Range", "bytes=900-");
    EXPECT_EQ(call({.path = url, .headers = range}).status, 416);
}

TEST_F(ExportTest, FourAtMostAndTenMinutes) {
    std::vector<std::string> urls;
    // Five exports one second apart with room for four: the first is pushed out and answers 404
    // with the expired text, while the fifth is still served.
    for (int i = 0; i < 5; ++i) {
        urls.push_back(
            save("p" + std::to_string(i) + ".png", "image/png", "\x89PNG" + std::to_string(i)));
        clock.advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(onDisk(), 4u);
    auto gone = get(urls[0]);
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.body, std::string(exportExpiredText) + "\n");
    EXPECT_EQ(get(urls[4]).body, "\x89PNG4");

    // Eleven minutes pass the ten-minute limit, so even the newest export counts as expired.
    clock.advance(std::chrono::minutes(11));
    auto expired = get(urls[4]);
    EXPECT_EQ(expired.status, 404);
    EXPECT_EQ(expired.body, std::string(exportExpiredText) + "\n");
    // Expired files go when the next export is stored.
    save("nuovo.html", "text/html", "<p>x</p>");
    EXPECT_EQ(onDisk(), 1u);

    // A file deleted behind a listed id gives the missing text, not the expired one.
    auto last = save("ultimo.html", "text/html", "<p>y</p>");
    std::filesystem::remove(app->exports().root() + "/" + last.substr(last.find('=') + 1));
    auto missing = get(last);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, std::string(exportMissingText) + "\n");
    EXPECT_EQ(get("/api/export?id=nope").status, 404);
}

TEST_F(ExportTest, RefusedExportsLeaveNothingAndCloseRemovesTheFolder) {
    auto badName = call({.method = "POST",
                         .path = "/api/export?name=a/b.pdf",
                         .body = "x",
                         .contentType = "application/pdf"});
    EXPECT_EQ(errorOf(badName), badExportNameText);
    auto badType = call({.method = "POST",
                         .path = "/api/export?name=a.pdf",
                         .body = "x",
                         .contentType = "application/zip"});
    EXPECT_EQ(errorOf(badType), badExportFormatText);

    // A body announced beyond 140 MiB is refused unread.
    scribolta::testing::RawClient raw(app->port());
    // 146800641 is 140 × 1048576 + 1. The request carries the cookie, Origin and CSRF header a
    // real client sends, so only the size can cause the 400.
    ASSERT_TRUE(raw.send("POST /api/export?name=a.pdf HTTP/1.1\r\nHost: " + app->address() +
                         "\r\nCookie: " + app->cookieName() + "=" + app->token() +
                         "\r\nOrigin: http://" + app->address() +
                         "\r\nX-Scribolta-CSRF: " + app->token() +
                         "\r\nContent-Type: application/pdf\r\nContent-Length: 146800641\r\n\r\n"));
    auto answer = raw.readUntilClosed(std::chrono::seconds(5));
    EXPECT_THAT(answer, ::testing::StartsWith("HTTP/1.1 400"));
    EXPECT_THAT(answer, ::testing::HasSubstr(std::string(exportTooLargeText)));
    EXPECT_EQ(onDisk(), 0u);

    save("x.pdf", "application/pdf", "%PDF-");
    std::string root = app->exports().root();
    EXPECT_TRUE(std::filesystem::exists(root));
    app->Close();
    EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace scribolta::studio
