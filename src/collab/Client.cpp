/*
 * Makes the participant's HTTPS requests to one presenter. NewClient checks the HostInfo first: a
 * private or loopback IP, a valid port, and a pin that matches the certificate it carries. It then
 * builds an HttpClient that trusts only that certificate. Every operation goes through request,
 * which adds the bearer token read under mu. Join stores a new token only from a "connected"
 * reply. Answers other than the expected status become errors through responseError, and Frame
 * also checks the JPEG's size and reads its three numeric headers.
 */
#include "collab/Client.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <charconv>

#include "collab/Certificate.h"
#include "image/ImageHeader.h"
#include "net/Address.h"
#include "net/JsonBody.h"

namespace scribolta::collab {

namespace {

struct ErrorBody {
    std::string Error;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("error", &ErrorBody::Error)};
    }
};

// The presenter's certificate alone, re-encoded: a PEM text may carry more
// blocks after the pinned one, and none of them may become trusted.
std::optional<std::string> firstCertificatePEM(std::string_view pem) {
    // BIO_free and X509_free are used as deleters, so each object is released on every return
    // path.
    std::unique_ptr<BIO, decltype(&BIO_free)> in(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr), X509_free);
    if (!cert) return std::nullopt;
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    if (PEM_write_bio_X509(out.get(), cert.get()) != 1) return std::nullopt;
    char* data = nullptr;
    long n = BIO_get_mem_data(out.get(), &data);
    // The certificate is written out again from the parsed object rather than copied from the
    // input text.
    return std::string(data, static_cast<std::size_t>(n));
}

template <class T>
T parseHeaderNumber(std::string_view text) {
    T value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Any text that is not wholly a number in range gives 0, including a missing header, "12a" and
    // an overflowing value.
    if (ec != std::errc{} || end != text.data() + text.size()) return 0;
    return value;
}

}  // namespace

Error responseError(const net::ClientResponse& response) {
    std::string_view body(response.body);
    // At most the first 8192 bytes of the body are examined for an error text.
    body = body.substr(0, std::min<std::size_t>(body.size(), 8192));
    // Without a non-empty "error" field, the text falls back to the status, for example "(502)".
    if (auto decoded = net::decodeFirstJson<ErrorBody>(body); decoded && !decoded->Error.empty())
        return Error(decoded->Error);
    return Error("Il presentatore non è disponibile (" + std::to_string(response.status) + ")");
}

Result<std::unique_ptr<Client>> NewClient(const Identity& identity, const HostInfo& presenter) {
    auto address = net::splitHostPort(presenter.Address);
    std::optional<net::IpAddress> ip;
    if (address) ip = net::parseIp(address->host);
    // The presenter must sit on a private or loopback IP and announce a valid user port; anything
    // else is refused before any connection is made.
    if (!address || !ip || !net::isPrivateOrLoopback(*ip) || !net::parseUserPort(address->port))
        return failure("Indirizzo del presentatore non valido");
    auto pin = CertificatePin(presenter.Certificate);
    // The pin recomputed from the carried certificate must equal the announced pin, so a swapped
    // certificate is refused.
    if (!pin || *pin != presenter.Pin) return failure("Identità del presentatore non valida");
    auto trusted = firstCertificatePEM(presenter.Certificate);
    if (!trusted) return failure("Certificato non valido");

    net::ClientSettings settings;
    settings.connectTimeout = std::chrono::seconds(3);
    settings.trustedCertificatePEM = std::move(*trusted);
    // The name checked during TLS is the fixed "scribolta.local", which matches the DNS name that
    // NewCertificate writes into the certificate.
    settings.serverName = std::string(serverName);
    settings.tls13Minimum = true;
    settings.maxIdlePerHost = 8;
    settings.responseHeaderTimeout = std::chrono::seconds(4);
    // Connecting may take 3 seconds and the headers 4, but the whole exchange is bounded at 6.
    settings.totalTimeout = std::chrono::seconds(6);

    auto client = std::make_unique<Client>();
    client->Info = presenter;
    client->Identity = identity;
    client->HTTP = std::make_unique<net::HttpClient>(std::move(settings));
    client->ID = identity.ID();
    return client;
}

std::string Client::token() const {
    // The lock pairs with the write in Join, so a request made from another thread reads either
    // the old token or the new one.
    std::lock_guard lock(mu);
    return Token;
}

Result<net::ClientResponse> Client::request(const net::Deadline& deadline, std::string method,
                                            std::string_view path, std::optional<std::string> body,
                                            std::size_t maxBodyBytes) {
    net::ClientRequest req;
    req.method = std::move(method);
    req.url = "https://" + Info.Address + std::string(path);
    req.maxBodyBytes = maxBodyBytes;
    if (body) {
        req.headers.set("Content-Type", "application/json");
        req.body = std::move(body);
    }
    // Before a successful join the token is empty and no Authorization header is sent.
    if (auto t = token(); !t.empty()) req.headers.set("Authorization", "Bearer " + t);
    return HTTP->send(req, deadline);
}

Result<JoinReply> Client::Join(const net::Deadline& deadline) {
    auto join = TRY(Identity.JoinRequest());
    auto body = TRY(json::encode(join));
    auto response = TRY(request(deadline, "POST", "/join", std::move(body), maxJoinReplyBytes));
    if (response.status != 200) return std::unexpected(responseError(response));
    auto reply = TRY(net::decodeFirstJson<JoinReply>(response.body));
    // Only a "connected" reply replaces the token; other statuses are returned while the previous
    // token is kept.
    if (reply.Status == "connected") {
        std::lock_guard lock(mu);
        Token = reply.Token;
    }
    return reply;
}

Result<State> Client::View(const net::Deadline& deadline) {
    auto response = TRY(request(deadline, "GET", "/state", std::nullopt, maxStateBytes));
    if (response.status != 200) return std::unexpected(responseError(response));
    return net::decodeFirstJson<State>(response.body);
}

Result<void> Client::Submit(const net::Deadline& deadline, const Command& command) {
    auto body = TRY(json::encode(command));
    auto response = TRY(request(deadline, "POST", "/command", std::move(body), 8192));
    if (response.status != 200) return std::unexpected(responseError(response));
    return {};
}

Result<FrameImage> Client::Frame(const net::Deadline& deadline) {
    // The read limit is one byte above the frame limit, and the size check below refuses any body
    // longer than maxFrameBytesRead.
    auto response = TRY(request(deadline, "GET", "/frame", std::nullopt, maxFrameBytesRead + 1));
    // A 204 answer means the presenter has no frame, and the result is an empty FrameImage.
    if (response.status == 204) return FrameImage{};
    if (response.status != 200) return std::unexpected(responseError(response));
    if (response.body.size() > maxFrameBytesRead) return failure("Immagine troppo grande");
    FrameImage frame;
    frame.JPEG.assign(response.body.begin(), response.body.end());
    auto size = image::readJpegSize(frame.JPEG);
    // The width × height product is taken in 64 bits: 2000 × 2000 = 4,000,000 is accepted, while
    // 2001 × 2000 is refused.
    if (!size || size->width <= 0 || size->height <= 0 ||
        static_cast<std::uint64_t>(size->width) * static_cast<std::uint64_t>(size->height) >
            maxFramePixels)
        return failure("Immagine condivisa non valida");
    // Missing or malformed headers leave the number at 0.
    frame.Epoch = parseHeaderNumber<std::uint64_t>(response.headers.get("X-Scribolta-Epoch"));
    frame.Seq = parseHeaderNumber<std::uint64_t>(response.headers.get("X-Scribolta-Frame"));
    frame.Captured = parseHeaderNumber<std::int64_t>(response.headers.get("X-Scribolta-Captured"));
    return frame;
}

void Client::Close() {
    (void)request(net::Deadline::after(std::chrono::seconds(1)), "POST", "/leave", std::nullopt,
                  8192);
    // Idle connections are dropped after the leave request, whatever its outcome.
    HTTP->closeIdleConnections();
}

}  // namespace scribolta::collab
