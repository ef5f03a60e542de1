/*
 * Builds a WebApp on loopback for end-to-end tests, wired to a ConfigFile in a temporary folder
 * and to a fresh identity and certificate. It supplies two fixed screens and one address, and
 * turns host discovery off. Requests made through send sign in lazily by following the app's
 * /start URL and keep the returned cookie. Every POST also carries the Origin and CSRF headers.
 * The Save and OnTool callbacks record what the app did into vectors guarded by mu, which tests
 * read after their actions. Members initialize in declaration order: file needs dir, cert needs
 * identity, and the callbacks need mu and app.
 */
#pragma once
// A session panel on loopback with its configuration file in a temporary
// folder, and a signed-in browser's requests to it.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "collab/Certificate.h"
#include "collab/Fixtures.h"
#include "collab/PanelConfig.h"
#include "collab/WebApp.h"
#include "net/HttpClient.h"
#include "support/TempDir.h"

namespace scribolta::collab::testing {

inline std::vector<Screen> panelScreens() {
    // The second screen sits to the right of the first and has zero width and height.
    return {
        Screen{.ID = "1", .Name = "Schermo 1", .Left = 0, .Top = 0, .Width = 1920, .Height = 1080},
        Screen{.ID = "2", .Name = "Schermo 2", .Left = 1920, .Top = 0, .Width = 0, .Height = 0}};
}

struct PanelUnderTest {
    scribolta::testing::TempDir dir;
    ConfigFile file{dir.file("beta-settings.json")};
    Identity identity = makeIdentity("", "");
    CertificatePEM cert = *NewCertificate(identity.Key);
    std::mutex mu;
    std::vector<std::string> statusAtSave;  // the panel's status at each save
    std::vector<std::string> tools;         // OnTool calls
    // Stays null until the constructor's end, so a Save run during NewWebApp records no status.
    std::shared_ptr<WebApp> app;
    net::HttpClient http{net::ClientSettings{}};
    // Holds "name=value" from the sign-in response's Set-Cookie, and stays empty until signIn
    // runs.
    std::string cookie;

    explicit PanelUnderTest(Config config = {}, std::function<void(Options&)> adjust = nullptr) {
        Options o;
        o.Identity = identity;
        o.Certificate = cert.Certificate;
        o.CertificateKey = cert.Key;
        o.Config = std::move(config);
        // Takes the app's join status under mu before writing, so statusAtSave shows what the
        // panel reported at each save. The file write itself runs outside the lock.
        o.Save = [this](const Config& c) -> Result<void> {
            {
                std::lock_guard lock(mu);
                if (app) statusAtSave.push_back(app->View().join.Status);
            }
            return file.save(c);
        };
        o.Screens = [] { return panelScreens(); };
        o.Addresses = [] { return std::vector<std::string>{"127.0.0.1"}; };
        o.OnTool = [this](const std::string& t) {
            std::lock_guard lock(mu);
            tools.push_back(t);
        };
        o.Host.discovery = false;
        // adjust runs last, so a test can override any default set above, discovery included.
        if (adjust) adjust(o);
        auto made = NewWebApp(std::move(o));
        // A failed construction becomes an exception carrying the app's error text.
        if (!made) throw std::runtime_error(made.error().text());
        // Locked because the Save and OnTool callbacks, which read app and the vectors, take mu
        // too.
        std::lock_guard lock(mu);
        app = std::move(*made);
    }

    std::string origin() const { return "http://" + app->address(); }
    std::string csrf() const {
        std::string url = app->URL();
        // Everything after "token=", 6 characters, in the app URL. For ".../start?token=abc" this
        // gives "abc", so it relies on token being the last parameter.
        return url.substr(url.find("token=") + 6);
    }

    net::ClientResponse send(std::string method, std::string path,
                             std::optional<std::string> body = std::nullopt,
                             std::string contentType = "application/json") {
        // Any request except one to /start signs in first. Since signIn sends to /start, this does
        // not recurse.
        if (cookie.empty() && !path.starts_with("/start")) signIn();
        net::ClientRequest r;
        r.method = std::move(method);
        r.url = origin() + path;
        if (!cookie.empty()) r.headers.set("Cookie", cookie);
        // Only POSTs get Origin and the CSRF header, which the panel's gate demands for POST under
        // /api/.
        if (r.method == "POST") {
            r.headers.set("Origin", origin());
            r.headers.set("X-Scribolta-CSRF", csrf());
        }
        if (body) {
            r.body = std::move(body);
            // An empty contentType sends the body with no Content-Type header at all.
            if (!contentType.empty()) r.headers.set("Content-Type", contentType);
        }
        // Each request has a 10-second deadline, and a transport failure is thrown rather than
        // returned.
        auto res = http.send(r, net::Deadline::after(std::chrono::seconds(10)));
        if (!res) throw std::runtime_error(res.error().text());
        return std::move(*res);
    }
    net::ClientResponse get(std::string path) { return send("GET", std::move(path)); }
    net::ClientResponse post(std::string path, std::string body = "{}") {
        return send("POST", std::move(path), std::move(body));
    }

    // Through the /start address, as the browser does.
    void signIn() {
        // Requests just the path part of the app URL and expects a 303 that sets the session
        // cookie.
        auto res = send("GET", app->URL().substr(origin().size()));
        if (res.status != 303) throw std::runtime_error("no sign-in");
        std::string set(res.headers.get("Set-Cookie"));
        // Keeps "name=value" and drops the attributes after the first ';'.
        cookie = set.substr(0, set.find(';'));
    }

    // Waits until the panel's status is the wanted one.
    bool waitForStatus(std::string_view status,
                       std::chrono::milliseconds limit = std::chrono::seconds(8)) {
        // Polls every 20 ms until the status matches or the limit (8 s by default) passes,
        // returning false on timeout.
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (app->View().join.Status == status) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

}  // namespace scribolta::collab::testing
