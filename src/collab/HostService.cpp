/*
 * Serves the presenter's HTTPS API and starts the network host. Each request passes through
 * handle: it sets no-store headers and refuses browser-originated requests (403). It also
 * rate-limits per remote address (429) before route runs. route lets /join through without a token
 * and requires a token that Session::Authenticate accepts for every other path. The state answer
 * is sent as shared pieces of a cached encoding, and the frame answer shares the session's JPEG
 * bytes. StartNetworkHost checks the key pair, the pin and the address, then starts listening,
 * fills in the HostInfo and optionally advertises it. NetworkHost::Close stops discovery, the
 * session and the server exactly once.
 */
#include "collab/HostService.h"

#include <string>

#include "base/Base64.h"
#include "collab/Certificate.h"
#include "collab/Discovery.h"
#include "net/Address.h"
#include "net/JsonBody.h"

namespace scribolta::collab {

namespace {

// Returns the response so that callers can write return fail(...) in a single statement.
net::Response& fail(net::Response& response, int status, std::string_view text) {
    net::writeJSONError(response, status, text);
    return response;
}

void writeOk(net::Response& response) {
    net::writeJSONText(response, 200, "{\"ok\":true}\n");
}

// The token of "Authorization: Bearer <token>"; a value without the prefix
// is taken whole, and the session refuses it unless it is a token.
std::string_view bearerToken(const net::Request& request) {
    std::string_view value = request.headers.get("Authorization");
    // 7 is the length of "Bearer "; the prefix is matched case-sensitively.
    if (value.starts_with("Bearer ")) value.remove_prefix(7);
    return value;
}

}  // namespace

HostService::HostService(std::shared_ptr<collab::Session> session, const HostOptions& options)
    : session_(std::move(session)), clock_(*options.clock) {}

net::Response HostService::handle(net::Request& request) {
    net::Response response;
    response.headers.set("Cache-Control", "no-store");
    response.headers.set("X-Content-Type-Options", "nosniff");
    // Browser requests are refused before the rate counter, so they use up none of its allowance.
    if (net::isBrowserOriginated(request)) return fail(response, 403, browserRefusedText);
    if (!counter_.allow(request.remoteAddress, clock_.unixSeconds()))
        return fail(response, 429, tooManyRequestsText);
    return route(request, std::move(response));
}

net::Response HostService::route(net::Request& request, net::Response response) {
    // Join comes before authentication because a joining participant has no token yet; a refused
    // join answers 403.
    if (request.path == "/join" && request.method == "POST") {
        JoinRequest join;
        if (auto read = net::readJSON(request, join); !read)
            return fail(response, 400, read.error().text());
        auto reply = session_->Join(join);
        if (!reply) return fail(response, 403, reply.error().text());
        net::writeJSON(response, 200, *reply);
        return response;
    }
    // Every other path, including unknown ones, needs a valid token, so a bad token gets 403
    // before any 404.
    auto member = session_->Authenticate(bearerToken(request));
    if (!member) return fail(response, 403, unauthorizedText);

    if (request.path == "/state" && request.method == "GET") {
        answerState(response);
    } else if (request.path == "/frame" && request.method == "GET") {
        answerFrame(response);
    } else if (request.path == "/command" && request.method == "POST") {
        Command command;
        if (auto read = net::readJSON(request, command); !read)
            return fail(response, 400, read.error().text());
        if (auto done = session_->Submit(*member, std::move(command)); !done)
            return fail(response, done.error().kind() == ErrorKind::Stale ? 409 : 400,
                        done.error().text());
        writeOk(response);
    } else if (request.path == "/leave" && request.method == "POST") {
        session_->Leave(*member);
        writeOk(response);
    } else {
        fail(response, 404, unknownOperationText);
    }
    return response;
}

// Every participant polls the state several times a second, and a full view
// is some 60 MB of text, nearly all of it the marks' points. The answer is
// the encoded state's pieces, sent as they are: the points are the texts
// that the marks keep, never copied, and the rest is made once per Revision,
// which rises with every change anybody can see.
void HostService::answerState(net::Response& response) {
    // The cache is asked for the encoding of the current view.
    auto encoded = stateCache_.encoded(session_->View());
    if (!encoded) return net::writeJSONError(response, 500, encoded.error().text());
    static constexpr std::string_view lineFeed = "\n";
    // The body keeps a shared pointer to the encoded state, so the pieces' memory lives as long as
    // the response.
    net::SharedBytes body{*encoded, {}};
    auto pieces = (*encoded)->pieces();
    // One extra slot is reserved for the trailing line feed.
    body.pieces.reserve(pieces.size() + 1);
    for (std::string_view piece : pieces) body.pieces.push_back(asBytes(piece));
    // lineFeed is static, so its bytes outlive the response that points at them.
    body.pieces.push_back(asBytes(lineFeed));
    net::writeJSONShared(response, 200, std::move(body));
}

void HostService::answerFrame(net::Response& response) {
    Frame frame = session_->LatestFrame();
    // With no frame, or an empty one, the answer is 204 with no body, which the client reads as an
    // empty FrameImage.
    if (!frame.JPEG || frame.JPEG->empty()) {
        response.status = 204;
        return;
    }
    response.status = 200;
    response.headers.set("Content-Type", "image/jpeg");
    response.headers.set("X-Scribolta-Epoch", std::to_string(frame.Epoch));
    response.headers.set("X-Scribolta-Frame", std::to_string(frame.Seq));
    response.headers.set("X-Scribolta-Captured", std::to_string(frame.Captured));
    // The published bytes never change; the answer shares them.
    std::span<const std::uint8_t> bytes(*frame.JPEG);
    // The span points into frame.JPEG, which the response holds so the bytes stay alive while they
    // are sent.
    response.shared = net::SharedBytes{frame.JPEG, {bytes}};
}

net::Handler Handler(std::shared_ptr<collab::Session> session, const HostOptions& options) {
    auto service = std::make_shared<HostService>(std::move(session), options);
    // The lambda owns the service through a shared_ptr, so it lives as long as any copy of the
    // handler.
    return [service](net::Request& request) { return service->handle(request); };
}

net::ServerSettings hostServerSettings(net::TlsSettings tls, const HostOptions& options) {
    net::ServerSettings settings;
    settings.readHeaderTimeout = std::chrono::seconds(4);
    settings.readTimeout = std::chrono::seconds(8);
    settings.writeTimeout = std::chrono::seconds(8);
    settings.idleTimeout = std::chrono::seconds(20);
    settings.maxHeaderBytes = 8192;
    settings.defaultBodyLimit = net::maxJsonBodyBytes;
    settings.tls = std::move(tls);
    settings.ioThreads = options.ioThreads;
    // The frame is answered with bytes the session already holds.
    settings.answerInline = [](const net::Request& request) {
        return request.method == "GET" && request.path == "/frame";
    };
    return settings;
}

NetworkHost::~NetworkHost() {
    // Because of the once_flag, an explicit Close followed by destruction shuts down only once.
    Close();
}

void NetworkHost::Close() {
    std::call_once(closed_, [&] {
        // Advertising stops first, then the session closes, then the server.
        if (stopDiscovery) stopDiscovery();
        if (Session) Session->Close();
        if (Server) Server->close();
    });
}

Result<std::unique_ptr<NetworkHost>> StartNetworkHost(std::shared_ptr<collab::Session> session,
                                                      std::string_view address,
                                                      std::string_view certificatePEM,
                                                      std::string_view keyPEM,
                                                      const HostOptions& options) {
    net::TlsSettings tls{std::string(certificatePEM), std::string(keyPEM)};
    // The certificate and key must match before anything listens.
    TRY(net::checkTlsKeyPair(tls));
    auto pin = TRY(CertificatePin(certificatePEM));
    auto hostPortText = TRY(net::splitHostPort(address));
    auto ip = net::parseIp(hostPortText.host);
    // Only private or loopback addresses may be served on; an empty port is refused next.
    if (!ip || !net::isPrivateOrLoopback(*ip)) return failure(std::string(notPrivateAddressText));
    if (hostPortText.port.empty()) return failure(std::string(badPortText));

    auto server = TRY(net::Server::listen(address, hostServerSettings(std::move(tls), options),
                                          Handler(session, options)));

    auto host = std::make_unique<NetworkHost>();
    // Records the address the server reports for itself rather than the address text it was given.
    host->Info.Address = server->localAddress();
    host->Info.Name = session->owner().Name;
    host->Info.Session = session->View().ID;
    host->Info.Certificate = std::string(certificatePEM);
    host->Info.Pin = std::move(pin);
    host->Session = std::move(session);
    host->Server = std::move(server);
    // Without discovery a no-op stop function is stored, so Close can call it either way.
    host->stopDiscovery = options.discovery ? advertise(host->Info) : std::function<void()>([] {});
    return host;
}

}  // namespace scribolta::collab
