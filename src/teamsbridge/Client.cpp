/*
 * Sends the program's requests to the relay and reads its replies. Each public method builds a
 * JSON body (or a JPEG, for Frame) and sends it through post. Post puts the relay's origin in
 * front of the path and the bearer token in a header. The reply is then checked or decoded with
 * checkReply and readReply. NewClient checks the address with PublicOrigin before it builds the
 * HTTP client. Sync, Frame and Stop use the room and token that Pair stores in Access, so Pair
 * must succeed first. The device calls take a DeviceCredential instead of Access.
 */
#include "teamsbridge/Client.h"

#include "base/JsonMapping.h"
#include "teamsbridge/Origin.h"
#include "teamsbridge/Reply.h"

namespace scribolta::teamsbridge {

namespace {

// DeviceClient accepts a credential only when both its ID and its Native token are exactly this
// many bytes long.
constexpr std::size_t deviceFieldLength = 32;

constexpr std::string_view jsonType = "application/json";

// One URL path segment: everything but the unreserved characters escaped.
std::string escapeSegment(std::string_view text) {
    // Every byte other than A–Z, a–z, 0–9 and "-_.~" becomes %XX in upper-case hex, one escape per
    // byte. For example, "a b/c" gives "a%20b%2Fc", and a UTF-8 "é" (bytes C3 A9) gives "%C3%A9".
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += c;
        } else {
            auto b = static_cast<unsigned char>(c);
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    return out;
}

std::string roomPath(const Access& access, std::string_view action) {
    // The room is escaped so that a "/" or "?" in it cannot change the path. The action is
    // appended as given and starts with "/". For example, room "r/1" with "/sync" gives
    // "/relay/v1/rooms/r%2F1/sync".
    return "/relay/v1/rooms/" + escapeSegment(access.Room) + std::string(action);
}

Client makeClient(std::string origin) {
    net::ClientSettings settings;
    // Connecting and the whole exchange share the same 8 s limit, so a slow connect leaves less
    // time for the reply.
    settings.connectTimeout = requestTimeout;
    settings.totalTimeout = requestTimeout;
    // The relay is a public HTTPS server: the system's authorities and
    // TLS 1.2 or later, as browsers accept.
    settings.tls13Minimum = false;
    // Access stays empty until Pair fills it.
    return Client{.Origin = std::move(origin),
                  .Access = {},
                  .HTTP = std::make_unique<net::HttpClient>(settings)};
}

}  // namespace

// Origin has no trailing "/" and every path passed here starts with one, so the two join directly.
// An empty token sends no Authorization header; pairing and claiming use that. A failed send
// becomes an "unreachable" error. Any HTTP status is returned as it is, for the caller to check.
Result<net::ClientResponse> Client::post(const net::Deadline& deadline, std::string_view path,
                                         std::string_view token, std::string_view contentType,
                                         std::string body) {
    net::ClientRequest request;
    request.method = "POST";
    request.url = Origin + std::string(path);
    request.body = std::move(body);
    request.maxBodyBytes = maxReplyBytes;
    if (!contentType.empty()) request.headers.set("Content-Type", contentType);
    if (!token.empty()) request.headers.set("Authorization", "Bearer " + std::string(token));
    auto response = HTTP->send(request, deadline);
    if (!response) return unreachable(response.error().text());
    return response;
}

Result<void> Client::Pair(const net::Deadline& deadline, std::string_view code) {
    // The code is normalized (trimmed, spaces removed, upper case) only for pairing. ClaimDevice
    // sends its code unchanged.
    auto body = TRY(json::encode(CodeRequest{normalizePairCode(code)}));
    auto response = TRY(post(deadline, "/relay/v1/pair", {}, jsonType, std::move(body)));
    // TRY returns early on a failed reply, so a failed pairing leaves the previous Access in
    // place.
    Access = TRY(readReply<teamsbridge::Access>(response));
    return {};
}

Result<SyncReply> Client::Sync(const net::Deadline& deadline, std::uint64_t ack,
                               std::string state) {
    // The state is wrapped as RawJson so that its text goes into "state" exactly as written. An
    // empty string is sent as null.
    auto body = TRY(json::encode(SyncRequest{ack, RawJson{std::move(state)}}));
    auto response =
        TRY(post(deadline, roomPath(Access, "/sync"), Access.Native, jsonType, std::move(body)));
    return readReply<SyncReply>(response);
}

Result<void> Client::Frame(const net::Deadline& deadline, std::string jpeg, std::uint64_t epoch,
                           std::uint64_t seq) {
    // For example, epoch 3 and seq 17 give "…/frame?epoch=3&seq=17". The body is the raw JPEG
    // bytes.
    auto path = roomPath(Access, "/frame") + "?epoch=" + std::to_string(epoch) +
                "&seq=" + std::to_string(seq);
    auto response = TRY(post(deadline, path, Access.Native, "image/jpeg", std::move(jpeg)));
    return checkReply(response);
}

Result<void> Client::Stop(const net::Deadline& deadline) {
    // Stop sends an empty JSON object and looks only at the status.
    auto response = TRY(post(deadline, roomPath(Access, "/stop"), Access.Native, jsonType, "{}"));
    return checkReply(response);
}

Result<DeviceCredential> Client::ClaimDevice(const net::Deadline& deadline, std::string_view code) {
    auto body = TRY(json::encode(CodeRequest{std::string(code)}));
    auto response = TRY(post(deadline, "/relay/v1/devices/claim", {}, jsonType, std::move(body)));
    return readReply<DeviceCredential>(response);
}

Result<DevicePoll> Client::PollDevice(const net::Deadline& deadline,
                                      const DeviceCredential& credential, std::string_view screen,
                                      std::optional<bool> ready) {
    // With no ready value given, the poll reports ready as true.
    auto body = TRY(json::encode(PollRequest{ready.value_or(true), std::string(screen)}));
    auto response = TRY(post(deadline, "/relay/v1/devices/" + credential.ID + "/poll",
                             credential.Native, jsonType, std::move(body)));
    return readReply<DevicePoll>(response);
}

Result<void> Client::RemoveDevice(const net::Deadline& deadline,
                                  const DeviceCredential& credential) {
    auto response = TRY(post(deadline, "/relay/v1/devices/" + credential.ID + "/remove",
                             credential.Native, jsonType, "{}"));
    return checkReply(response);
}

Result<Client> NewClient(std::string_view address) {
    // An address that PublicOrigin refuses returns its error, and no client is built.
    return makeClient(TRY(PublicOrigin(address)));
}

Result<Client> DeviceClient(const DeviceCredential& credential) {
    // Both lengths are checked before the credential's origin is parsed.
    if (credential.ID.size() != deviceFieldLength || credential.Native.size() != deviceFieldLength)
        return failure("Collegamento PC non valido");
    return NewClient(credential.Origin);
}

}  // namespace scribolta::teamsbridge
