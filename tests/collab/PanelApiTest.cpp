/*
 * Drives the panel's HTTP API through PanelUnderTest and checks status codes, exact JSON bodies
 * and side effects. The cases cover malformed bodies, unknown routes, each endpoint's refusal
 * texts, all-or-nothing changes to the invitation list and the member order of the info answer.
 * Later checks read the saved preferences file and the app's view, to confirm that a refused
 * request changed nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PanelFixture.h"

namespace scribolta::collab {
namespace {

using testing::PanelUnderTest;

// Builds the exact error body, including the trailing newline. The text is inserted without
// escaping, so it only suits texts with no quotes or backslashes.
std::string errorBody(std::string_view text) {
    return "{\"error\":\"" + std::string(text) + "\"}\n";
}

TEST(PanelApiTest, EveryEndpointWithABodyRefusesAMalformedOne) {
    PanelUnderTest panel;
    const char* withBody[] = {"/api/probe",       "/api/host",    "/api/connect",
                              "/api/emails",      "/api/approve", "/api/permission",
                              "/api/remove",      "/api/command", "/api/tool",
                              "/api/preferences", "/api/teams",   "/api/teams-pc/screen"};
    struct Case {
        const char* name;
        std::string body;
        std::string contentType;
        std::string_view text;
    };
    // Both content-type cases send a valid "{}" and still get the format text, so the content type
    // is checked before the body is parsed. An unknown member, broken JSON and an oversized body
    // share one text, while a trailing second value has its own.
    const Case cases[] = {
        {"another content type", "{}", "text/plain", "Formato richiesta non valido"},
        {"no content type", "{}", "", "Formato richiesta non valido"},
        {"a member no endpoint knows", R"({"nothing":1})", "application/json",
         "Richiesta troppo grande o non valida"},
        {"not JSON", "{", "application/json", "Richiesta troppo grande o non valida"},
        {"a second value", "{} {}", "application/json", "Richiesta non valida"},
        {"too large", "{\"x\":\"" + std::string(400'000, 'a') + "\"}", "application/json",
         "Richiesta troppo grande o non valida"},
    };
    for (const char* path : withBody) {
        for (const Case& c : cases) {
            auto res = panel.send("POST", path, c.body, c.contentType);
            EXPECT_EQ(res.status, 400) << path << ": " << c.name;
            EXPECT_EQ(res.body, errorBody(c.text)) << path << ": " << c.name;
        }
    }
    // None of the 72 refused requests started a join.
    EXPECT_EQ(panel.app->View().join.Status, "idle");
}

TEST(PanelApiTest, UnknownPathsAndMethodsAreNotAvailable) {
    PanelUnderTest panel;
    struct Case {
        const char* method;
        const char* path;
    };
    // A route matches only by both method and exact path, so a trailing slash or a known path with
    // the wrong method is also not found.
    for (auto c :
         {Case{"GET", "/api/stop"}, Case{"POST", "/api/state"}, Case{"PUT", "/api/tool"},
          Case{"DELETE", "/api/host"}, Case{"GET", "/api/nothing"}, Case{"POST", "/api/teams-pc"},
          Case{"GET", "/api/state/"}, Case{"GET", "/nothing.js"}, Case{"POST", "/"}}) {
        auto res = panel.send(c.method, c.path, std::string("{}"));
        EXPECT_EQ(res.status, 404) << c.method << " " << c.path;
        EXPECT_EQ(res.body, errorBody("Operazione non disponibile")) << c.method << " " << c.path;
        // Even the not-found answers carry the frame-denial header.
        EXPECT_EQ(res.headers.get("X-Frame-Options"), "DENY");
    }
    auto page = panel.get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.headers.get("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.headers.get("Content-Security-Policy"), panelContentSecurityPolicy);
}

TEST(PanelApiTest, EndpointRulesAnswerTheirTexts) {
    PanelUnderTest panel;
    struct Case {
        const char* path;
        const char* body;
        int status;
        std::string answer;
    };
    const std::string ok = "{\"ok\":true}\n";
    const Case cases[] = {
        {"/api/tool", R"({"tool":"chalk"})", 400, errorBody("Strumento non valido")},
        {"/api/tool", R"({"tool":"pointer"})", 200, ok},
        {"/api/approve", R"({"id":"x","accept":true})", 400, errorBody("Accesso non autorizzato")},
        {"/api/permission", R"({"id":"x","canDraw":true})", 400,
         errorBody("Accesso non autorizzato")},
        {"/api/remove", R"({"id":"x"})", 400, errorBody("Accesso non autorizzato")},
        {"/api/preferences", R"({"theme":"dark","autoJoin":true})", 400,
         errorBody("Tema non valido")},
        {"/api/command", R"({"kind":"undo","epoch":1})", 400,
         errorBody("Non sei collegato a una sessione")},
        {"/api/teams-pc/screen", R"({"screen":"7"})", 400, errorBody("Schermo non disponibile")},
        {"/api/teams-pc/remove", nullptr, 200, ok},
        {"/api/stop", nullptr, 200, ok},
        {"/api/install", nullptr, 200, ok},
        {"/api/notebook", nullptr, 200, ok},
        {"/api/host", R"({"name":"","email":"anna@example.com","screen":"1"})", 400,
         errorBody("Inserisci il tuo nome, fino a 80 caratteri")},
    };
    for (const Case& c : cases) {
        // Cases without a body are sent as a bare POST.
        auto res = c.body ? panel.post(c.path, c.body) : panel.send("POST", c.path);
        EXPECT_EQ(res.status, c.status) << c.path << " " << (c.body ? c.body : "");
        EXPECT_EQ(res.body, c.answer) << c.path << " " << (c.body ? c.body : "");
    }
    // Only the accepted tool reached the app; the refused one was never applied.
    EXPECT_EQ(panel.tools, std::vector<std::string>{"pointer"});
    EXPECT_EQ(panel.app->Tool(), "pointer");
    // The refused theme saved nothing.
    EXPECT_EQ(panel.file.load()->Theme, "classic");
    // The bad theme caused the whole request to be refused, so the valid autoJoin in the same body
    // was not saved either.
    EXPECT_FALSE(panel.file.load()->AutoJoin);
}

TEST(PanelApiTest, InvitationListChangesOnlyWhenEveryAddressIsValid) {
    PanelUnderTest panel;
    // No "allowed": a session without invited colleagues.
    ASSERT_EQ(panel
                  .post("/api/host", R"({"name":"Anna","email":"anna@example.com",)"
                                     R"("address":"127.0.0.1:0","screen":"1"})")
                  .status,
              200);
    auto session = panel.app->View().host->Session;
    auto bruno = testing::makeIdentity("Bruno", "bruno@example.com");
    // With no invited addresses, a colleague's valid join is refused.
    EXPECT_FALSE(session->Join(*bruno.JoinRequest()));

    ASSERT_EQ(panel.post("/api/emails", R"({"allowed":["Bruno@Example.com"]})").status, 200);
    // Addresses are stored lowercased.
    EXPECT_EQ(panel.file.load()->Allowed, std::vector<std::string>{"bruno@example.com"});
    // The running session sees the new list at once, with no restart.
    EXPECT_TRUE(session->Join(*bruno.JoinRequest()));

    auto bad = panel.post("/api/emails", R"({"allowed":["carla@example.com","not an address"]})");
    EXPECT_EQ(bad.status, 400);
    // One invalid address refuses the whole list, so the stored list stays as it was.
    EXPECT_EQ(panel.file.load()->Allowed, std::vector<std::string>{"bruno@example.com"});
    auto carla = testing::makeIdentity("Carla", "carla@example.com");
    EXPECT_FALSE(session->Join(*carla.JoinRequest()));

    ASSERT_EQ(panel.post("/api/preferences", R"({"theme":"case","autoJoin":true})").status, 200);
    EXPECT_EQ(panel.file.load()->Theme, "case");
    EXPECT_TRUE(panel.file.load()->AutoJoin);
}

// Searches the body for each member name. Sorted positions mean the members appear in the listed
// order, and the first at offset 1 means config opens the object.
TEST(PanelApiTest, InfoCarriesTheStartUpMembersInOrder) {
    PanelUnderTest panel;
    auto res = panel.get("/api/info");
    ASSERT_EQ(res.status, 200);
    const std::string& body = res.body;
    std::vector<std::size_t> at;
    for (const char* member :
         {"\"config\":", "\"deviceCode\":", "\"addresses\":", "\"screens\":", "\"csrf\":",
          "\"state\":", "\"join\":", "\"message\":", "\"tool\":", "\"pc\":"})
        at.push_back(body.find(member));
    EXPECT_TRUE(std::ranges::is_sorted(at)) << body;
    EXPECT_EQ(at.front(), 1u);
    // The device code in the answer is the first 12 characters of the panel identity's ID.
    EXPECT_NE(body.find("\"deviceCode\":\"" + panel.identity.ID().substr(0, 12) + "\""),
              std::string::npos);
    EXPECT_NE(body.find("\"csrf\":\"" + panel.csrf() + "\""), std::string::npos);
    EXPECT_NE(body.find("\"addresses\":[\"127.0.0.1\"]"), std::string::npos);
    // Nothing is being hosted, so the info answer has no host member.
    EXPECT_EQ(body.find("\"host\":"), std::string::npos);
}

}  // namespace
}  // namespace scribolta::collab
