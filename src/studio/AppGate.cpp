#include "studio/AppGate.h"

#include "net/JsonBody.h"
#include "net/RequestGate.h"

namespace scribolta::studio {

namespace {

net::Response refusal(int status, std::string_view text) {
    net::Response r;
    net::writeJSONError(r, status, text);
    return r;
}

net::Response signIn(const net::Request& request, const AppSecrets& secrets) {
    auto token = net::queryValue(request.query, "token").value_or("");
    if (!net::sameSecret(token, secrets.token)) return refusal(403, startRefusedText);
    net::Response r;
    r.status = 303;
    r.headers.set("Location", net::queryValue(request.query, "ai") == "1" ? "/?ai=1" : "/");
    // Secure is left out: the studio speaks plain HTTP on the loopback address.
    r.headers.set("Set-Cookie",
                  secrets.cookie + "=" + secrets.token + "; Path=/; HttpOnly; SameSite=Strict");
    return r;
}

}  // namespace

void setStudioSecurityHeaders(net::Headers& headers) {
    net::setPageSecurityHeaders(headers, studioContentSecurityPolicy);
}

std::optional<net::Response> appGate(const net::Request& request, const AppSecrets& secrets) {
    // A page can point a name of its own at 127.0.0.1 (DNS rebinding), and
    // "localhost" is another origin than the page's: only the exact address
    // gets through.
    if (net::requestHost(request) != secrets.address) return refusal(403, invalidHostText);

    if (request.method == "GET" && request.path == "/start") return signIn(request, secrets);

    auto cookie = net::cookieValue(request.headers, secrets.cookie);
    if (!cookie || !net::sameSecret(*cookie, secrets.token)) return refusal(401, signInNeededText);

    // The cookie alone is not enough for a change: a page elsewhere cannot
    // set these two headers on a request the browser sends with it.
    if (request.path.starts_with("/api/") && request.method != "GET") {
        bool sameOrigin = request.headers.get("Origin") == "http://" + secrets.address;
        bool withToken = net::sameSecret(request.headers.get("X-Scribolta-CSRF"), secrets.token);
        if (request.method != "POST" || !sameOrigin || !withToken)
            return refusal(403, requestRefusedText);
    }
    return std::nullopt;
}

}  // namespace scribolta::studio
