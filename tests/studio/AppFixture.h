/*
 * Each test gets an App rooted in a temporary projects folder. It runs with a manual clock, and
 * TMPDIR points at a separate spill folder so tests can count the temporary files that uploads
 * leave. SetUp starts the app with default Options; a test that needs hooks calls start again,
 * which closes the running app and reuses the same folders. Requests go through call, which adds
 * the session cookie and, for any method but GET, the Origin and CSRF header the page sends,
 * unless the Call turns them off or sets them itself.
 */
#pragma once
// A studio server on loopback with its projects in a fresh folder, and a
// client that signs in as the studio page does.

#include <gtest/gtest.h>

#include <string>

#include "base/JsonMapping.h"
#include "net/HttpClient.h"
#include "studio/App.h"
#include "support/TempDir.h"

namespace scribolta::studio::testing {

// Describes one request; with its defaults it is a signed-in GET.
struct Call {
    std::string method = "GET";
    std::string path;
    std::optional<std::string> body;
    std::string contentType;
    // Sends the app's session cookie carrying its token.
    bool cookie = true;
    bool csrf = true;  // the page's Origin and token header on a change
    net::Headers headers;
};

class AppFixture : public ::testing::Test {
  protected:
    scribolta::testing::TempDir tmp;
    scribolta::testing::TempDir spillDir;
    // Declared after spillDir because members are built in declaration order, so that folder
    // already exists when its path is read.
    scribolta::testing::ScopedEnv tmpdir{"TMPDIR", spillDir.path().c_str()};
    // Starts at 1,700,000,000,000 Unix milliseconds; tests move it with setUnixMillis.
    ManualClock clock{1'700'000'000'000};
    std::unique_ptr<App> app;
    net::HttpClient client{{}};

    void SetUp() override { start({}); }

    // Root, clock and exportsParent are always overwritten, so callers set only hooks such as
    // Capture, Clipboard or AI. The previous app is closed before the new one is made on the same
    // folder.
    void start(Options options) {
        if (app) app->Close();
        options.Root = tmp.path() + "/projects";
        options.clock = &clock;
        options.exportsParent = tmp.path();
        auto made = App::New(std::move(options));
        ASSERT_TRUE(made) << made.error().text();
        app = std::move(*made);
    }

    std::string url(std::string_view path) const {
        return "http://" + app->address() + std::string(path);
    }

    net::ClientResponse call(Call c) {
        net::ClientRequest r;
        r.method = c.method;
        r.url = url(c.path);
        r.body = c.body;
        r.headers = c.headers;
        if (!c.contentType.empty()) r.headers.set("Content-Type", c.contentType);
        if (c.cookie) r.headers.add("Cookie", app->cookieName() + "=" + app->token());
        // Headers the test already set are kept, so a case can send a wrong Origin or token on
        // purpose.
        if (c.csrf && c.method != "GET") {
            if (!r.headers.has("Origin")) r.headers.set("Origin", "http://" + app->address());
            if (!r.headers.has("X-Scribolta-CSRF")) r.headers.set("X-Scribolta-CSRF", app->token());
        }
        // A transport failure is recorded as a test failure, and an empty response is returned so
        // the test can go on.
        auto answer = client.send(r, net::Deadline::after(std::chrono::seconds(60)));
        EXPECT_TRUE(answer) << answer.error().text();
        return answer ? *answer : net::ClientResponse{};
    }

    net::ClientResponse get(std::string path) { return call({.path = std::move(path)}); }
    net::ClientResponse post(std::string path, std::string body) {
        return call({.method = "POST",
                     .path = std::move(path),
                     .body = std::move(body),
                     .contentType = "application/json"});
    }

    static std::string errorOf(const net::ClientResponse& r) {
        struct E {
            std::string Error;
            static constexpr auto jsonFields() {
                return std::tuple{json::field("error", &E::Error)};
            }
        };
        auto e = json::decode<E>(r.body);
        // When the body is not an error object, a marker holding up to 200 bytes of it is
        // returned, so a failed comparison shows what came back.
        return e ? e->Error : "(not an error: " + r.body.substr(0, 200) + ")";
    }

    template <class T>
    static T decoded(const net::ClientResponse& r) {
        // On a decode failure the test is marked failed and a default T is returned.
        auto v = json::decode<T>(r.body);
        EXPECT_TRUE(v) << r.body.substr(0, 300);
        return v ? *v : T{};
    }

    // Expects status 200 and returns the stored project, including its ID and revision.
    Project newProject(std::string name = "Tesi") {
        auto r = post("/api/projects", "{\"name\":\"" + name + "\"}");
        EXPECT_EQ(r.status, 200) << r.body;
        return decoded<Project>(r);
    }
};

}  // namespace scribolta::studio::testing
