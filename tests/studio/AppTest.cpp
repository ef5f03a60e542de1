/*
 * Drives the studio server over HTTP through AppFixture. The tests cover the request gate and the
 * security headers on every answer, the start link and its cookie, and JSON body parsing. They
 * also cover revision conflicts on save, multipart uploads with type sniffing and size limits, the
 * capture and clipboard hooks, and the info and AI routes. Error bodies are compared with exported
 * texts such as invalidHostText, so a change of wording or status fails a test. Tests that need
 * hooks restart the app over the same projects folder, so projects made earlier stay readable.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "AppFixture.h"
#include "base/Random.h"
#include "studio/App.h"

namespace scribolta::studio {
namespace {

using testing::AppFixture;
using testing::Call;
using ::testing::HasSubstr;

// Builds a multipart body with boundary B0undary: one text part per value, then a single part
// named file with the given file name, then the closing boundary.
std::string multipart(const std::vector<std::pair<std::string, std::string>>& values,
                      const std::string& fileName, const std::string& file) {
    std::string b;
    for (const auto& [k, v] : values)
        b +=
            "--B0undary\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
    b += "--B0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + file + "\r\n--B0undary--\r\n";
    return b;
}

// Must name the same boundary that multipart writes.
constexpr std::string_view multipartType = "multipart/form-data; boundary=B0undary";

// Counts regular files at any depth; folders do not count, so an empty folder left behind does not
// change the result.
std::size_t filesUnder(const std::string& dir) {
    std::size_t n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(dir);
         it != std::filesystem::recursive_directory_iterator(); ++it)
        n += it->is_regular_file();
    return n;
}

class AppTest : public AppFixture {
  protected:
    net::ClientResponse upload(const Project& p, const std::string& name, const std::string& bytes,
                               bool shot = false) {
        // Sends the project ID, the shot flag as "true" or "no", and the text "nota", which the
        // server keeps on a screenshot.
        return call({.method = "POST",
                     .path = "/api/upload",
                     .body = multipart(
                         {{"project", p.ID}, {"shot", shot ? "true" : "no"}, {"text", "nota"}},
                         name, bytes),
                     .contentType = std::string(multipartType)});
    }
};

TEST_F(AppTest, GateInItsOrder) {
    const std::string right = app->address();
    const std::string port = right.substr(right.find(':') + 1);
    struct Case {
        const char* what;
        Call call;
        int status;
        std::string_view error;  // empty: not an error answer
    };
    auto withHost = [](Call c, std::string host) {
        c.headers.set("Host", host);
        return c;
    };
    auto withHeader = [](Call c, const char* name, const char* value) {
        c.headers.set(name, value);
        return c;
    };
    const std::vector<Case> cases = {
        {"localhost", withHost({.path = "/api/projects"}, "localhost:" + port), 403,
         invalidHostText},
        {"no port", withHost({.path = "/api/projects"}, "127.0.0.1"), 403, invalidHostText},
        {"start with localhost",
         withHost({.path = "/start?token=" + app->token(), .cookie = false}, "localhost:" + port),
         403, invalidHostText},
        {"wrong token",
         {.path = "/start?token=" + newHexID(), .cookie = false},
         403,
         startRefusedText},
        {"no cookie", {.path = "/api/projects", .cookie = false}, 401, signInNeededText},
        {"page without cookie", {.path = "/", .cookie = false}, 401, signInNeededText},
        {"wrong cookie",
         withHeader({.path = "/api/projects", .cookie = false}, "Cookie", "scribolta_studio_x=y"),
         401, signInNeededText},
        {"get needs only the cookie", {.path = "/api/projects"}, 200, ""},
        {"post without token",
         {.method = "POST", .path = "/api/project", .body = "{}", .csrf = false},
         403,
         requestRefusedText},
        {"post from another origin",
         withHeader({.method = "POST", .path = "/api/projects", .body = "{}"}, "Origin",
                    "http://localhost:1"),
         403, requestRefusedText},
        {"wrong token header",
         withHeader({.method = "POST", .path = "/api/projects", .body = "{}"}, "X-Scribolta-CSRF",
                    "x"),
         403, requestRefusedText},
        {"put", {.method = "PUT", .path = "/api/projects", .body = "{}"}, 403, requestRefusedText},
        {"delete", {.method = "DELETE", .path = "/api/project"}, 403, requestRefusedText},
        {"unknown api path",
         {.method = "POST", .path = "/api/nothing", .body = "{}"},
         404,
         notAvailableText},
        {"get of a post route", {.path = "/api/upload"}, 404, notAvailableText},
        {"page", {.path = "/"}, 200, ""},
    };
    for (const auto& c : cases) {
        auto r = call(c.call);
        EXPECT_EQ(r.status, c.status) << c.what;
        if (!c.error.empty()) {
            EXPECT_EQ(errorOf(r), c.error) << c.what;
        }
        // Every answer, refused or not, must carry the same security headers.
        EXPECT_EQ(r.headers.get("Content-Security-Policy"), studioContentSecurityPolicy) << c.what;
        EXPECT_EQ(r.headers.get("X-Frame-Options"), "DENY") << c.what;
        EXPECT_EQ(r.headers.get("X-Content-Type-Options"), "nosniff") << c.what;
        EXPECT_EQ(r.headers.get("Referrer-Policy"), "no-referrer") << c.what;
        EXPECT_EQ(r.headers.get("Cache-Control"), "no-store") << c.what;
    }
}

TEST_F(AppTest, StartSetsTheCookieAndRedirects) {
    struct Case {
        std::string query;
        std::string location;
    };
    // Only ai=1 is carried into the redirect; any other value, or none, leads to the bare page.
    const Case cases[] = {{"", "/"}, {"&ai=1", "/?ai=1"}, {"&ai=2", "/"}, {"&ai=", "/"}};
    for (const auto& c : cases) {
        auto r = call({.path = "/start?token=" + app->token() + c.query, .cookie = false});
        EXPECT_EQ(r.status, 303);
        EXPECT_EQ(r.headers.get("Location"), c.location) << c.query;
        // The cookie's value is the token itself, sent HttpOnly and SameSite=Strict for the whole
        // path.
        EXPECT_EQ(r.headers.get("Set-Cookie"),
                  app->cookieName() + "=" + app->token() + "; Path=/; HttpOnly; SameSite=Strict");
    }
    EXPECT_THAT(app->cookieName(), ::testing::MatchesRegex("scribolta_studio_[a-f0-9]{12}"));
    EXPECT_EQ(app->startURL(true),
              "http://" + app->address() + "/start?token=" + app->token() + "&ai=1");
}

TEST_F(AppTest, JsonBodies) {
    // The name loses its non-breaking space and newline when trimmed, and the answer ends with
    // exactly one newline after the JSON.
    auto created = post("/api/projects", " {\"name\": \" \\u00a0Tesi di laurea \\n\"} \n");
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(created.headers.get("Content-Type"), "application/json; charset=utf-8");
    EXPECT_TRUE(created.body.ends_with("}\n") && !created.body.ends_with("\n\n"));
    EXPECT_EQ(decoded<Project>(created).Name, "Tesi di laurea");

    struct Case {
        std::string body;
        std::string_view error;  // empty: the reader's own text
    };
    // An unknown member, cut JSON and an empty body fail with the reader's own message. A second
    // value or trailing text after the object, and a body over 4 MiB, give badRequestText. A name
    // of blanks only gives badNameText.
    const Case cases[] = {
        {"{\"name\":\"a\",\"colore\":1}", ""},
        {"{\"name\":\"a\"}{\"name\":\"b\"}", badRequestText},
        {"{\"name\":\"a\"} x", badRequestText},
        {"{\"name\":", ""},
        {"", ""},
        {"{\"name\":\"" + std::string(4 << 20, 'a') + "\"}", badRequestText},
        {"{\"name\":\"   \"}", badNameText},
    };
    for (const auto& c : cases) {
        auto r = post("/api/projects", c.body);
        EXPECT_EQ(r.status, 400) << c.body.substr(0, 40);
        if (c.error.empty())
            EXPECT_FALSE(errorOf(r).empty());
        else
            EXPECT_EQ(errorOf(r), c.error) << c.body.substr(0, 40);
    }
    // None of the refused bodies created a project, so only the first one exists.
    auto list = decoded<std::vector<Project>>(get("/api/projects"));
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(AppTest, SaveConflictFromTwoWindowsIs409) {
    auto p = newProject();
    p.Notes = "prima finestra";
    auto first = post("/api/project", *encodeProject(p));
    ASSERT_EQ(first.status, 200) << first.body;
    // A new project has revision 1 and each accepted save raises it, so the first window gets 2
    // and the second, still sending 1, is refused.
    EXPECT_EQ(decoded<Project>(first).Revision, 2u);
    p.Notes = "seconda finestra";
    auto second = post("/api/project", *encodeProject(p));
    EXPECT_EQ(second.status, 409);
    EXPECT_EQ(errorOf(second), conflictText);
    // Other store errors are 400; unknown members of a project are refused.
    p.Revision = 2;
    (*p.Pages)["uno"] = {};
    auto bad = post("/api/project", *encodeProject(p));
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(errorOf(bad), badPageText);
    auto unknown = post("/api/project", "{\"id\":\"" + p.ID + "\",\"revision\":2,\"nome\":\"x\"}");
    EXPECT_EQ(unknown.status, 400);
    // The refused saves leave the first window's notes in place.
    auto read = get("/api/project?id=" + p.ID);
    EXPECT_EQ(decoded<Project>(read).Notes, "prima finestra");
    // An ID holding a path component is refused with badProjectText.
    EXPECT_EQ(errorOf(get("/api/project?id=../x")), badProjectText);
}

TEST_F(AppTest, UploadsAreSniffedAndLimited) {
    auto p = newProject();
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(100, 'p');
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        bool shot;
        std::string_view error;  // empty: accepted
        std::string_view type;
    };
    // The type comes from the leading bytes, not the name, so a PDF named relazione.png is stored
    // as application/pdf and a GIF is refused. Seven bytes are too few. 40 MiB, 41,943,040 bytes
    // counting the five of the %PDF- prefix, is accepted, and one byte more is refused.
    const Case cases[] = {
        {"png screenshot", "C:\\Immagini\\foto.png", png, true, "", "image/png"},
        {"jpeg", "foto", "\xFF\xD8\xFF\xE0" + std::string(50, 'j'), true, "", "image/jpeg"},
        {"gif", "anim.gif", "GIF89a" + std::string(50, 'g'), true, badFileTypeText, ""},
        {"pdf named png", "relazione.png", "%PDF-1.7" + std::string(50, 'd'), false, "",
         "application/pdf"},
        {"seven bytes", "x.pdf", "%PDF-1.", false, badFileSizeText, ""},
        {"40 MiB + 1", "big.pdf", "%PDF-" + std::string(41'943'041 - 5, 'b'), false,
         badFileSizeText, ""},
        {"40 MiB", "big.pdf", "%PDF-" + std::string(41'943'040 - 5, 'b'), false, "",
         "application/pdf"},
    };
    for (const auto& c : cases) {
        auto r = upload(p, c.name, c.bytes, c.shot);
        if (!c.error.empty()) {
            EXPECT_EQ(r.status, 400) << c.what;
            EXPECT_EQ(errorOf(r), c.error) << c.what;
            continue;
        }
        ASSERT_EQ(r.status, 200) << c.what << r.body.substr(0, 200);
        auto stored = decoded<Project>(r);
        // A screenshot is appended to Shots while a document replaces Document, so each case reads
        // the newest one.
        const File& f = c.shot ? stored.Shots->back().File : *stored.Document;
        EXPECT_EQ(f.Type, c.type) << c.what;
        if (c.shot) {
            EXPECT_EQ(stored.Shots->back().Text, "nota");
        }
        auto back = get("/api/file?project=" + p.ID + "&id=" + f.ID);
        EXPECT_EQ(back.status, 200);
        EXPECT_EQ(back.headers.get("Content-Type"), c.type);
        // The file comes back byte for byte, with the sniffed type and its exact length.
        EXPECT_EQ(back.headers.get("Content-Length"), std::to_string(c.bytes.size()));
        EXPECT_TRUE(back.body == c.bytes) << c.what;
    }
    auto stored = decoded<Project>(get("/api/project?id=" + p.ID));
    // The Windows path was cut to the part after the last backslash, and the last PDF replaced the
    // earlier document.
    EXPECT_EQ(stored.Shots->front().File.Name, "foto.png");
    EXPECT_EQ(stored.Document->Name, "big.pdf");
    // Nothing may remain in the spill folder that TMPDIR points at.
    EXPECT_EQ(filesUnder(spillDir.path()), 0u);
}

TEST_F(AppTest, BadUploadsLeaveNothingOnDisk) {
    auto p = newProject();
    const std::size_t before = filesUnder(tmp.path());
    // 43 MiB of data puts the whole body over the 41 MiB that an upload form may have.
    const std::string big(43 << 20, 'b');
    struct Case {
        const char* what;
        std::string body;
        std::string contentType;
        std::string_view error;
    };
    // The cut form stops at 2 MiB inside a 3 MiB file part, so its closing boundary never arrives.
    // The unknown project sends a 2 MiB file and checks only the 400, since its message is not
    // fixed.
    const Case cases[] = {
        {"body over 41 MiB", multipart({{"project", p.ID}}, "a.pdf", "%PDF-" + big),
         std::string(multipartType), badFileSizeText},
        {"cut form",
         multipart({{"project", p.ID}}, "a.pdf", "%PDF-" + std::string(3 << 20, 'x'))
             .substr(0, 2 << 20),
         std::string(multipartType), badRequestText},
        {"no file",
         "--B0undary\r\nContent-Disposition: form-data; name=\"project\"\r\n\r\n" + p.ID +
             "\r\n--B0undary--\r\n",
         std::string(multipartType), badRequestText},
        {"no boundary", "x", "multipart/form-data", badRequestText},
        {"not a form", "{}", "application/json", badRequestText},
        {"unknown project",
         multipart({{"project", newHexID()}}, "a.pdf", "%PDF-" + std::string(2 << 20, 'x')),
         std::string(multipartType), ""},
    };
    for (const auto& c : cases) {
        auto r = call({.method = "POST",
                       .path = "/api/upload",
                       .body = c.body,
                       .contentType = c.contentType});
        EXPECT_EQ(r.status, 400) << c.what;
        if (!c.error.empty()) {
            EXPECT_EQ(errorOf(r), c.error) << c.what;
        }
        // After each refusal, the file count of the whole temporary tree is the same as before and
        // the spill folder is empty.
        EXPECT_EQ(filesUnder(tmp.path()), before) << c.what;
        EXPECT_EQ(filesUnder(spillDir.path()), 0u) << c.what;
    }
    // Refused by the gate: the body is not even read.
    auto r = call({.method = "POST",
                   .path = "/api/upload",
                   .body = multipart({{"project", p.ID}}, "a.pdf", big),
                   .contentType = std::string(multipartType),
                   .csrf = false});
    // Without the CSRF header the request stops at the gate with 403, and the revision staying at
    // 1 shows that nothing was stored.
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(decoded<Project>(get("/api/project?id=" + p.ID)).Revision, 1u);
}

TEST_F(AppTest, CaptureAndClipboard) {
    auto p = newProject();
    auto noCapture = post("/api/capture", "{\"project\":\"" + p.ID + "\"}");
    // With default Options there is no capture hook, so capture is reported unavailable.
    EXPECT_EQ(errorOf(noCapture), captureUnavailableText);

    std::vector<std::string> copied;
    Options options;
    options.Capture = [] {
        return Result<CaptureShot>(CaptureShot{"\x89PNG\r\n\x1a\nimage", "Anna: ciao"});
    };
    options.Clipboard = [&](std::span<const std::uint8_t> b) -> Result<void> {
        copied.emplace_back(b.begin(), b.end());
        return {};
    };
    // The app restarts over the same projects folder, so p still exists.
    start(std::move(options));
    clock.setUnixMillis(1'741'180'029'000);  // 2025-03-05 13:07:09 UTC
    auto shot = post("/api/capture", "{\"project\":\"" + p.ID + "\"}");
    ASSERT_EQ(shot.status, 200) << shot.body;
    auto withShot = decoded<Project>(shot);
    const Shot& s = withShot.Shots->back();
    // The file name is built from the clock in day-month-year, hour-minute-second order; the
    // pattern leaves the hour open.
    EXPECT_THAT(s.File.Name, ::testing::MatchesRegex("Schermata 05-03-2025 [0-9]{2}-07-09\\.png"));
    EXPECT_EQ(s.Caption, s.File.Name);
    EXPECT_EQ(s.Text, "Anna: ciao");
    EXPECT_EQ(s.File.Type, "image/png");

    auto ok =
        post("/api/clipboard", "{\"project\":\"" + p.ID + "\",\"file\":\"" + s.File.ID + "\"}");
    EXPECT_EQ(ok.body, "{\"ok\":true}\n");
    ASSERT_EQ(copied.size(), 1u);
    // The clipboard hook receives the stored bytes of the screenshot unchanged.
    EXPECT_EQ(copied[0], "\x89PNG\r\n\x1a\nimage");

    auto doc = upload(p, "a.pdf", "%PDF-1.7 document");
    auto pdf = post("/api/clipboard", "{\"project\":\"" + p.ID + "\",\"file\":\"" +
                                          decoded<Project>(doc).Document->ID + "\"}");
    // Only screenshots may be copied, so the uploaded PDF is refused.
    EXPECT_EQ(errorOf(pdf), notAScreenshotText);

    auto image = call(
        {.method = "POST", .path = "/api/clipboard-image", .body = "\x89PNG\r\n\x1a\nrendered"});
    EXPECT_EQ(image.status, 200);
    auto notPng = call({.method = "POST", .path = "/api/clipboard-image", .body = "GIF89a....."});
    EXPECT_EQ(errorOf(notPng), badImageText);
    // The refused GIF never reached the hook; only the screenshot and the rendered PNG were
    // copied.
    EXPECT_EQ(copied.size(), 2u);
}

TEST_F(AppTest, InfoAndTheDefaultAI) {
    auto info = get("/api/info");
    // Without hooks, capture and clipboard are reported false and the AI is not ready.
    EXPECT_THAT(info.body, HasSubstr("{\"csrf\":\"" + app->token() +
                                     "\",\"version\":\"1.9.0\",\"capture\":false,\"clipboard\":"
                                     "false,\"ai\":{\"ready\":false"));
    auto install = call({.method = "POST", .path = "/api/ai/install"});
    // With no AI service, installing is refused with aiUnavailableText.
    EXPECT_EQ(errorOf(install), aiUnavailableText);

    // Install succeeds at once and Summarize echoes the mode and the text, so the test sees
    // exactly what the route passed on.
    struct FakeAI : AIService {
        Result<void> Install() override { return {}; }
        Result<std::string> Summarize(std::string_view text, std::string_view mode,
                                      std::string_view, net::Deadline) override {
            return std::string(mode) + ": " + std::string(text);
        }
    };
    Options options;
    options.AI = std::make_shared<FakeAI>();
    start(std::move(options));
    // Install answers 202 Accepted.
    EXPECT_EQ(call({.method = "POST", .path = "/api/ai/install"}).status, 202);
    auto summary = post("/api/ai/summarize",
                        "{\"text\":\"appunti\",\"mode\":\"brief\",\"engine\":\"builtin\"}");
    // The summary comes back as a single text member followed by a newline.
    EXPECT_EQ(summary.body, "{\"text\":\"brief: appunti\"}\n");
}

}  // namespace
}  // namespace scribolta::studio
