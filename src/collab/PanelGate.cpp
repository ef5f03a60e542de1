#include "collab/PanelGate.h"

#include "net/JsonBody.h"
#include "net/RequestGate.h"

namespace scribolta::collab {

namespace {

net::Response refusal(int status, std::string_view text) {
    net::Response r;
    net::writeJSONError(r, status, text);
    setPanelSecurityHeaders(r.headers);
    return r;
}

net::Response signInNeeded() {
    net::Response r;
    r.status = 401;
    r.headers.set("Content-Type", "text/plain; charset=utf-8");
    r.body = std::string(signInNeededText);
    setPanelSecurityHeaders(r.headers);
    return r;
}

net::Response signIn(const PanelSecrets& secrets, std::string_view token) {
    if (!net::sameSecret(token, secrets.csrf)) return refusal(403, startRefusedText);
    net::Response r;
    r.status = 303;
    r.headers.set("Location", "/");
    // Secure is left out: the panel speaks plain HTTP on the loopback address.
    r.headers.set("Set-Cookie",
                  secrets.cookieName + "=" + secrets.csrf + "; Path=/; HttpOnly; SameSite=Strict");
    setPanelSecurityHeaders(r.headers);
    return r;
}

}  // namespace

void setPanelSecurityHeaders(net::Headers& headers) {
    net::setPageSecurityHeaders(headers, panelContentSecurityPolicy);
}

std::optional<net::Response> panelGate(const net::Request& request, const PanelSecrets& secrets) {
    // A page can point a name of its own at 127.0.0.1 (DNS rebinding); only
    // the exact address keeps its requests out.
    if (net::requestHost(request) != secrets.address) return refusal(403, invalidHostText);

    if (request.method == "GET" && request.path == "/start")
        return signIn(secrets, net::queryValue(request.query, "token").value_or(""));

    auto cookie = net::cookieValue(request.headers, secrets.cookieName);
    if (!cookie || !net::sameSecret(*cookie, secrets.csrf)) return signInNeeded();

    // The cookie alone is not enough for a change: a page elsewhere cannot
    // set these two headers on a request the browser sends with it.
    if (request.method == "POST" && request.path.starts_with("/api/")) {
        bool sameOrigin = request.headers.get("Origin") == "http://" + secrets.address;
        bool withToken = net::sameSecret(request.headers.get("X-Scribolta-CSRF"), secrets.csrf);
        if (!sameOrigin || !withToken) return refusal(403, requestRefusedText);
    }
    return std::nullopt;
}

}  // namespace scribolta::collab
