// A signed-in request to the panel's API from any bytes: a line for the
// method, one for the target and one for the content type, then the body.
// Every answer is a success, 204, or a JSON error of 400 or 404, and carries
// the security headers. Discovery and probing wait on the network and are
// left out.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "collab/Certificate.h"
#include "collab/WebApp.h"
#include "net/HttpMessage.h"

using namespace scribolta;

namespace {

collab::WebApp& panel() {
    static std::shared_ptr<collab::WebApp> app = [] {
        collab::Options o;
        o.Identity.Key = collab::GenerateKey().value();
        auto cert = collab::NewCertificate(o.Identity.Key).value();
        o.Certificate = cert.Certificate;
        o.CertificateKey = cert.Key;
        o.Screens = [] {
            return std::vector<collab::Screen>{{.ID = "1",
                                                .Name = "Schermo 1",
                                                .Left = 0,
                                                .Top = 0,
                                                .Width = 1280,
                                                .Height = 720}};
        };
        o.Addresses = [] { return std::vector<std::string>{"127.0.0.1"}; };
        o.Host.discovery = false;
        return collab::NewWebApp(std::move(o)).value();
    }();
    return *app;
}

std::string_view line(std::string_view& input) {
    auto nl = input.find('\n');
    std::string_view first = input.substr(0, nl);
    input = nl == std::string_view::npos ? std::string_view{} : input.substr(nl + 1);
    return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    collab::WebApp& app = panel();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    net::Request request;
    request.method = line(input);
    request.target = line(input);
    std::string_view contentType = line(input);
    request.body = input;
    if (!net::detail::splitTarget(request.target, request.path, request.query)) return 0;
    if (!request.path.starts_with("/api/") || request.path == "/api/discover" ||
        request.path == "/api/probe")
        return 0;
    std::string url = app.URL();
    std::string csrf = url.substr(url.find("token=") + 6);
    request.headers.add("Host", app.address());
    request.headers.add("Origin", "http://" + app.address());
    request.headers.add("X-Scribolta-CSRF", csrf);
    request.headers.add("Content-Type", contentType);
    // The cookie's name is the panel's own secret: taken from a sign-in.
    {
        net::Request start;
        start.method = "GET";
        start.target = "/start?token=" + csrf;
        start.path = "/start";
        start.query = "token=" + csrf;
        start.headers.add("Host", app.address());
        auto signIn = app.localHandler(start);
        std::string cookie(signIn.headers.get("Set-Cookie"));
        request.headers.add("Cookie", cookie.substr(0, cookie.find(';')));
    }

    net::Response answer = app.localHandler(request);
    if (answer.headers.get("X-Frame-Options") != "DENY") std::abort();
    switch (answer.status) {
        case 200:
        case 204:
            break;
        case 403:
            // A target in absolute form names its own host, which the gate
            // checks like the Host header.
            if (request.target.starts_with("/")) std::abort();
            [[fallthrough]];
        case 400:
        case 404:
            if (!answer.body.starts_with("{\"error\":\"")) std::abort();
            break;
        default:
            std::abort();
    }
    if (app.View().host) app.Stop();
    return 0;
}
