/*
 * Turns a relay response into a result. A redirect that carries a Location header becomes an
 * "unreachable" error. A 2xx status succeeds. Any other status yields the body's "error" text when
 * it has some, and otherwise a generic message.
 */
#include "teamsbridge/Reply.h"

namespace scribolta::teamsbridge {

namespace {

struct ErrorBody {
    std::string Error;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("error", &ErrorBody::Error)};
    }
};

bool isRedirect(const net::ClientResponse& response) {
    switch (response.status) {
        case 301:
        case 302:
        case 303:
        case 307:
        case 308:
            // Without a place to go, a redirect status is just an answer.
            return response.headers.has("Location");
        default:
            return false;
    }
}

}  // namespace

std::unexpected<Error> unreachable(std::string_view cause) {
    return failure("Server Scribolta non raggiungibile: " + std::string(cause));
}

Result<void> checkReply(const net::ClientResponse& response) {
    if (isRedirect(response))
        return unreachable(
            "Il server ha reindirizzato il collegamento; verifica l’indirizzo HTTPS");
    if (response.status >= 200 && response.status <= 299) return {};
    auto body = net::decodeFirstJson<ErrorBody>(response.body);
    // An empty "error" string counts as absent, so the generic message is used.
    if (body && !body->Error.empty()) return failure(body->Error);
    return failure("Collegamento non autorizzato o sessione terminata");
}

}  // namespace scribolta::teamsbridge
