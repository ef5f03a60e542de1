/*
 * Tests panelGate, which checks a request in fixed steps before any handler sees it. First the
 * Host must equal the panel address exactly, and an absolute target must name it too. Then a GET
 * to /start with the right token signs in with a 303 and a cookie. After that the session cookie
 * is required. Finally a POST under /api/ must also carry the panel Origin and the CSRF header.
 * panelGate returns no value to let a request through, or a finished answer carrying fixed
 * security headers. The file also tests setPanelSecurityHeaders and the net helpers that parse
 * queries and cookies and compare secrets.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "collab/PanelGate.h"
#include "net/RequestGate.h"

namespace scribolta::collab {
namespace {

// csrf plays three roles: the /start token, the cookie value, and the POST header value.
const PanelSecrets secrets{.address = "127.0.0.1:41234",
                           .csrf = "Zq3-vX_0aBcDeFgHiJkLmNoPqRsTuVwX",
                           .cookieName = "scribolta_beta_abcdefghijkl"};
const std::string signedIn = "scribolta_beta_abcdefghijkl=" + secrets.csrf;
const std::string origin = "http://127.0.0.1:41234";

net::Request makeRequest(std::string method, std::string target,
                         std::vector<std::pair<std::string, std::string>> headers) {
    net::Request r;
    r.method = std::move(method);
    r.target = std::move(target);
    std::string_view t = r.target;
    if (auto scheme = t.find("://"); scheme != std::string_view::npos)
        t = t.substr(t.find('/', scheme + 3));
    auto q = t.find('?');
    r.path = std::string(t.substr(0, q));
    r.query = q == std::string_view::npos ? "" : std::string(t.substr(q + 1));
    // add rather than set, so repeated headers such as two Cookie lines stay separate.
    for (auto& [name, value] : headers) r.headers.add(name, value);
    return r;
}

// Every answer the gate produces must carry exactly these values, the policy included.
void expectSecurityHeaders(const net::Headers& h) {
    EXPECT_EQ(h.get("Cache-Control"), "no-store");
    EXPECT_EQ(h.get("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(h.get("X-Frame-Options"), "DENY");
    EXPECT_EQ(h.get("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(h.get("Content-Security-Policy"),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' blob: data:; font-src 'self'; connect-src 'self'; "
              "frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
}

TEST(PanelGateTest, EachStepLetsThroughOrAnswersExactly) {
    const std::string hostOk = secrets.address;
    // The token with its first character percent-encoded, as a browser may send it.
    const std::string escapedToken = "%5A" + secrets.csrf.substr(1);
    // Marks the cases where the gate returns nothing and the request goes on to a handler.
    constexpr int goOn = 0;
    const std::string hostRefused = R"({"error":"Host non valido"})"
                                    "\n";
    const std::string startRefused =
        R"({"error":"Apri il pannello dal pulsante persone nella barra Scribolta"})"
        "\n";
    const std::string signInText =
        "Apri questo pannello dal pulsante persone nella barra Scribolta.";
    const std::string postRefused = R"({"error":"Richiesta non autorizzata"})"
                                    "\n";
    struct Case {
        const char* name;
        net::Request request;
        int status;
        std::string body;
    };
    // The groups follow the gate's order, so an earlier step decides. For example, "host before
    // the token" gets the Host refusal despite a valid token. A POST to /start falls through to
    // the cookie step and gets 401. Host and Origin are compared as exact text, so "localhost" is
    // refused even on the right port.
    const Case cases[] = {
        // The exact Host.
        {"localhost with the right port",
         makeRequest("GET", "/api/state", {{"Host", "localhost:41234"}, {"Cookie", signedIn}}), 403,
         hostRefused},
        {"no port", makeRequest("GET", "/", {{"Host", "127.0.0.1"}, {"Cookie", signedIn}}), 403,
         hostRefused},
        {"another port",
         makeRequest("GET", "/", {{"Host", "127.0.0.1:41235"}, {"Cookie", signedIn}}), 403,
         hostRefused},
        {"no Host", makeRequest("GET", "/", {{"Cookie", signedIn}}), 403, hostRefused},
        {"absolute target naming another host",
         makeRequest("GET", "http://rebound.example:41234/api/state",
                     {{"Host", hostOk}, {"Cookie", signedIn}}),
         403, hostRefused},
        {"absolute target naming the panel",
         makeRequest("GET", "http://127.0.0.1:41234/api/state",
                     {{"Host", hostOk}, {"Cookie", signedIn}}),
         goOn, ""},
        {"host before the token",
         makeRequest("GET", "/start?token=" + secrets.csrf, {{"Host", "localhost:41234"}}), 403,
         hostRefused},
        // /start.
        {"wrong token", makeRequest("GET", "/start?token=wrong", {{"Host", hostOk}}), 403,
         startRefused},
        {"no token", makeRequest("GET", "/start", {{"Host", hostOk}}), 403, startRefused},
        {"token one short",
         makeRequest("GET", "/start?token=" + secrets.csrf.substr(1), {{"Host", hostOk}}), 403,
         startRefused},
        {"token one long",
         makeRequest("GET", "/start?token=" + secrets.csrf + "x", {{"Host", hostOk}}), 403,
         startRefused},
        {"token in another parameter",
         makeRequest("GET", "/start?tok=" + secrets.csrf, {{"Host", hostOk}}), 403, startRefused},
        {"right token", makeRequest("GET", "/start?token=" + secrets.csrf, {{"Host", hostOk}}), 303,
         ""},
        {"escaped token after another parameter",
         makeRequest("GET", "/start?lang=it&token=" + escapedToken, {{"Host", hostOk}}), 303, ""},
        {"only GET signs in",
         makeRequest("POST", "/start?token=" + secrets.csrf, {{"Host", hostOk}}), 401, signInText},
        // The cookie.
        {"no cookie", makeRequest("GET", "/", {{"Host", hostOk}}), 401, signInText},
        {"right name, other value",
         makeRequest(
             "GET", "/",
             {{"Host", hostOk}, {"Cookie", secrets.cookieName + "=x" + secrets.csrf.substr(1)}}),
         401, signInText},
        {"right value, other name",
         makeRequest("GET", "/",
                     {{"Host", hostOk}, {"Cookie", "scribolta_beta_zzzzzzzzzzzz=" + secrets.csrf}}),
         401, signInText},
        {"the token in the query is no cookie",
         makeRequest("GET", "/app.js?token=" + secrets.csrf, {{"Host", hostOk}}), 401, signInText},
        {"signed in", makeRequest("GET", "/", {{"Host", hostOk}, {"Cookie", signedIn}}), goOn, ""},
        {"among other cookies",
         makeRequest("GET", "/style.css",
                     {{"Host", hostOk},
                      {"Cookie", "theme=dark"},
                      {"Cookie", "a=1; " + signedIn + "; b=2"}}),
         goOn, ""},
        {"quoted value",
         makeRequest(
             "GET", "/",
             {{"Host", hostOk}, {"Cookie", secrets.cookieName + "=\"" + secrets.csrf + "\""}}),
         goOn, ""},
        {"GET under /api/ needs only the cookie",
         makeRequest("GET", "/api/state", {{"Host", hostOk}, {"Cookie", signedIn}}), goOn, ""},
        {"POST outside /api/ needs only the cookie",
         makeRequest("POST", "/index.html", {{"Host", hostOk}, {"Cookie", signedIn}}), goOn, ""},
        // POST under /api/.
        {"POST with origin and token",
         makeRequest("POST", "/api/stop",
                     {{"Host", hostOk},
                      {"Cookie", signedIn},
                      {"Origin", origin},
                      {"X-Scribolta-CSRF", secrets.csrf}}),
         goOn, ""},
        {"POST without the token header",
         makeRequest("POST", "/api/stop",
                     {{"Host", hostOk}, {"Cookie", signedIn}, {"Origin", origin}}),
         403, postRefused},
        {"POST with a wrong token",
         makeRequest("POST", "/api/stop",
                     {{"Host", hostOk},
                      {"Cookie", signedIn},
                      {"Origin", origin},
                      {"X-Scribolta-CSRF", "x" + secrets.csrf.substr(1)}}),
         403, postRefused},
        {"POST from another port",
         makeRequest("POST", "/api/stop",
                     {{"Host", hostOk},
                      {"Cookie", signedIn},
                      {"Origin", "http://127.0.0.1:41235"},
                      {"X-Scribolta-CSRF", secrets.csrf}}),
         403, postRefused},
        {"POST from localhost",
         makeRequest("POST", "/api/stop",
                     {{"Host", hostOk},
                      {"Cookie", signedIn},
                      {"Origin", "http://localhost:41234"},
                      {"X-Scribolta-CSRF", secrets.csrf}}),
         403, postRefused},
        {"POST without an origin",
         makeRequest("POST", "/api/stop",
                     {{"Host", hostOk}, {"Cookie", signedIn}, {"X-Scribolta-CSRF", secrets.csrf}}),
         403, postRefused},
        {"POST with origin and token but no cookie",
         makeRequest("POST", "/api/stop",
                     {{"Host", hostOk}, {"Origin", origin}, {"X-Scribolta-CSRF", secrets.csrf}}),
         401, signInText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = panelGate(c.request, secrets);
        if (c.status == goOn) {
            // The streamed detail is evaluated only when the expectation fails, which is when an
            // answer exists.
            EXPECT_FALSE(answer.has_value()) << answer->status << " " << answer->body;
            continue;
        }
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body, c.body);
        expectSecurityHeaders(answer->headers);
        // Each status has its own body format: plain text for 401, JSON for 403, and no
        // Content-Type for the 303 redirect.
        const std::string_view type = c.status == 401   ? "text/plain; charset=utf-8"
                                      : c.status == 403 ? "application/json; charset=utf-8"
                                                        : "";
        EXPECT_EQ(answer->headers.get("Content-Type"), type);
        if (c.status == 303) {
            // Only a successful sign-in sets the cookie, and it redirects to "/" so the token
            // leaves the address bar.
            EXPECT_EQ(answer->headers.get("Location"), "/");
            EXPECT_EQ(answer->headers.get("Set-Cookie"), secrets.cookieName + "=" + secrets.csrf +
                                                             "; Path=/; HttpOnly; SameSite=Strict");
        } else {
            EXPECT_FALSE(answer->headers.has("Set-Cookie"));
        }
    }
}

// The security headers overwrite a handler's own Cache-Control rather than adding a second one,
// and they leave unrelated headers such as Content-Type alone.
TEST(PanelGateTest, SecurityHeadersReplaceWhatAHandlerSet) {
    net::Headers h;
    h.set("Cache-Control", "max-age=3600");
    h.set("Content-Type", "text/css");
    setPanelSecurityHeaders(h);
    expectSecurityHeaders(h);
    EXPECT_EQ(h.count("Cache-Control"), 1u);
    EXPECT_EQ(h.get("Content-Type"), "text/css");
}

TEST(RequestGateHelpersTest, QueryCookieAndSecret) {
    using net::queryValue;
    // The first matching pair wins. Here "%2B" decodes to '+' and '+' to a space.
    EXPECT_EQ(queryValue("a=1&token=x%2By+z&token=second", "token"), "x+y z");
    // A name with no '=' counts as present with an empty value.
    EXPECT_EQ(queryValue("token", "token"), "");
    EXPECT_EQ(queryValue("token=%zz&token=ok", "token"), "ok");  // a broken escape skips its pair
    // A value containing ';' is passed over for the next pair with the same name.
    EXPECT_EQ(queryValue("token=a;b&token=ok", "token"), "ok");
    // A cut-off escape in the only matching pair leaves no value at all.
    EXPECT_EQ(queryValue("token=%4", "token"), std::nullopt);
    // Names are percent-decoded before matching, so "tok%65n" matches.
    EXPECT_EQ(queryValue("tok%65n=v", "token"), "v");
    EXPECT_EQ(queryValue("", "token"), std::nullopt);

    net::Headers h;
    // Both headers are read whatever the header name's case, but cookie names match
    // case-sensitively. Quoted values with a backslash and the pair written with spaces around '='
    // are skipped, and the first valid "n" beats "later".
    h.add("Cookie", "bad=\"x\\y\"; n=\"a\\b\"; m=2");
    h.add("cookie", " n = 1; n=good; n=later");
    EXPECT_EQ(net::cookieValue(h, "m"), "2");
    EXPECT_EQ(net::cookieValue(h, "n"), "good");  // invalid bytes skip a cookie; first valid wins
    EXPECT_EQ(net::cookieValue(h, "N"), std::nullopt);

    // Equal only when length and every byte agree. Two empty strings are equal, and a trailing NUL
    // makes "ab\0" differ from "ab".
    EXPECT_TRUE(net::sameSecret("abc", "abc"));
    EXPECT_TRUE(net::sameSecret("", ""));
    EXPECT_FALSE(net::sameSecret("abd", "abc"));
    EXPECT_FALSE(net::sameSecret("ab", "abc"));
    EXPECT_FALSE(net::sameSecret(std::string_view("ab\0", 3), "ab"));
}

}  // namespace
}  // namespace scribolta::collab
