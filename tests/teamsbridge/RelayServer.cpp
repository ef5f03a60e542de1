/*
 * Serves the relay's HTTP API on loopback so tests can run against it. Each request goes through
 * State::answer under one mutex: it is logged into received, then either the first scripted answer
 * whose part matches the path is consumed, or the request is routed past the prefix to pairing,
 * device claiming, room actions or device actions. The RelayServer methods seed codes, rooms,
 * peers, commands and device requests, and read copies back, all under that same mutex. The
 * destructor sets closed and wakes stalled scripted answers before it closes the server.
 */
#include "RelayServer.h"

#include <charconv>
#include <stdexcept>

#include "base/JsonMapping.h"
#include "net/JsonBody.h"

namespace scribolta::testing {

using namespace teamsbridge;

// All mutable data lives here behind mu; the listen handler holds its own shared_ptr to it, so the
// handler never refers to a destroyed RelayServer.
struct RelayServer::State {
    std::string prefix;  // the origin's path + "/relay/v1/"
    mutable std::mutex mu;
    // Signalled by the destructor so a scripted stall ends early instead of running out its time.
    std::condition_variable closing;
    bool closed = false;
    std::map<std::string, std::pair<std::string, std::string>> pairCodes;  // code: room, token
    // Entries come from pairing, and also from addPeer or queueCommand through operator[]; a room
    // that was never paired has an empty token, so authorized rejects every call to it.
    std::map<std::string, RelayRoom> rooms;
    std::map<std::string, DeviceCredential> claimCodes;
    std::map<std::string, RelayDevice> devices;
    // Kept in arrival order; the earliest matching entry is used, and it is used only once.
    std::deque<ScriptedAnswer> scripted;
    // Every request is appended, including scripted, rejected and malformed ones.
    std::vector<ReceivedRequest> received;

    net::Response answer(net::Request& request);
    net::Response answerLocked(const net::Request& request, std::string_view route);
    net::Response room(const net::Request& request, std::string_view rest);
    net::Response deviceCall(const net::Request& request, std::string_view rest);
    std::optional<ScriptedAnswer> takeScriptedLocked(std::string_view path);
};

namespace {

// Has no JSON fields; it is read where a body only has to parse and is written where a reply
// carries no data.
struct EmptyBody {
    static constexpr auto jsonFields() { return std::tuple{}; }
};

net::Response errorAnswer(int status, std::string_view text) {
    net::Response response;
    net::writeJSONError(response, status, text);
    return response;
}

template <class T>
net::Response jsonAnswer(const T& value) {
    net::Response response;
    net::writeJSON(response, 200, value);
    return response;
}

// "%" followed by two hex digits becomes that byte, and anything else is copied, so "a%2Fb" gives
// "a/b" and "%zz" stays as it is; "+" is not turned into a space.
std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int value = 0;
        if (text[i] == '%' && i + 2 < text.size() &&
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr ==
                text.data() + i + 3) {
            out.push_back(static_cast<char>(value));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Returns the raw value of the first "key=value" pair, so in "epoch=3&seq=7" the key "seq" gives
// "7"; "seqx=1" and a bare "seq" do not match; a missing key gives "".
std::string queryValue(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        auto amp = query.find('&');
        auto part = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (part.starts_with(key) && part.size() > key.size() && part[key.size()] == '=')
            return std::string(part.substr(key.size() + 1));
    }
    return {};
}

// The header must equal "Bearer " plus the token exactly; an empty token never authorizes.
bool authorized(const net::Request& request, const std::string& token) {
    return !token.empty() && request.headers.get("Authorization") == "Bearer " + token;
}

}  // namespace

// The caller must hold mu. An empty pathPart matches any path, because find("") returns 0.
std::optional<ScriptedAnswer> RelayServer::State::takeScriptedLocked(std::string_view path) {
    for (auto it = scripted.begin(); it != scripted.end(); ++it) {
        if (path.find(it->pathPart) == std::string_view::npos) continue;
        ScriptedAnswer answer = std::move(*it);
        scripted.erase(it);
        return answer;
    }
    return std::nullopt;
}

net::Response RelayServer::State::answer(net::Request& request) {
    std::unique_lock lock(mu);
    // The request is logged before any check, so even requests that are then refused show up in
    // requests().
    received.push_back({request.method, request.target,
                        std::string(request.headers.get("Content-Type")),
                        std::string(request.headers.get("Authorization")), request.body});
    // The room segment is read from the target as sent, since a decoded "/"
    // in it would split it.
    std::string_view path(request.target);
    // The query is cut off, so scripted matching and routing see only the path.
    path = path.substr(0, path.find('?'));
    if (auto scripted = takeScriptedLocked(path)) {
        // wait_for releases mu during the stall, so other requests and test calls go on; it
        // returns at once when closed is already set.
        closing.wait_for(lock, scripted->stall, [&] { return closed; });
        net::Response response;
        response.status = scripted->status;
        response.body = std::move(scripted->body);
        response.headers.set("Content-Type", "application/json");
        if (!scripted->location.empty()) response.headers.set("Location", scripted->location);
        return response;
    }
    // This check comes after the scripted answers, so a scripted answer applies to any method.
    if (request.method != "POST") return errorAnswer(405, "Metodo non consentito");
    if (!path.starts_with(prefix)) return errorAnswer(404, "Percorso sconosciuto");
    // With the default path "/relay", the prefix is "/relay/relay/v1/", and
    // "/relay/relay/v1/rooms/r1/sync" routes as "rooms/r1/sync".
    return answerLocked(request, path.substr(prefix.size()));
}

// The caller must hold mu; route is the path after the prefix.
net::Response RelayServer::State::answerLocked(const net::Request& request,
                                               std::string_view route) {
    if (route == "pair") {
        CodeRequest body;
        if (auto r = net::readJSON(request, body); !r) return errorAnswer(400, r.error().text());
        auto it = pairCodes.find(body.Code);
        if (it == pairCodes.end()) return errorAnswer(404, "Codice non valido o scaduto");
        auto [roomId, token] = it->second;
        // Pairing codes work only once; a second pair with the same code gets 404.
        pairCodes.erase(it);
        // operator[] reuses a room that addPeer or queueCommand already made, keeping its peers
        // and queue; only Access is replaced. Native is the token that later room calls must send.
        RelayRoom& created = rooms[roomId];
        created.Access = Access{.Room = roomId,
                                .Reader = "reader-" + roomId,
                                .Owner = "",
                                .Code = body.Code,
                                .Native = token};
        return jsonAnswer(created.Access);
    }
    if (route == "devices/claim") {
        CodeRequest body;
        if (auto r = net::readJSON(request, body); !r) return errorAnswer(400, r.error().text());
        auto it = claimCodes.find(body.Code);
        if (it == claimCodes.end()) return errorAnswer(404, "Codice di collegamento non valido");
        DeviceCredential credential = it->second;
        // Claim codes also work only once; a device entry made earlier by queueDeviceRequest keeps
        // its queued requests.
        claimCodes.erase(it);
        devices[credential.ID].Credential = credential;
        return jsonAnswer(credential);
    }
    // The offsets 6 and 8 are the lengths of "rooms/" and "devices/".
    if (route.starts_with("rooms/")) return room(request, route.substr(6));
    if (route.starts_with("devices/")) return deviceCall(request, route.substr(8));
    return errorAnswer(404, "Percorso sconosciuto");
}

net::Response RelayServer::State::room(const net::Request& request, std::string_view rest) {
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) return errorAnswer(404, "Percorso sconosciuto");
    // The room id is percent-decoded before lookup, while deviceCall uses the device id as sent.
    auto it = rooms.find(percentDecode(rest.substr(0, slash)));
    if (it == rooms.end() || !authorized(request, it->second.Access.Native))
        return errorAnswer(401, "Stanza non trovata");
    RelayRoom& r = it->second;
    auto action = rest.substr(slash + 1);
    if (action == "sync") {
        SyncRequest body;
        if (auto read = net::readJSON(request, body); !read)
            return errorAnswer(400, read.error().text());
        r.Syncs.push_back({body.Ack, body.State.Text});
        SyncReply reply{.Peers = r.Peers, .Commands = {}};
        // Commands above Ack are sent again on every sync until they are acknowledged, and the
        // queue is never trimmed; with 1, 2 and 3 queued and Ack 1, the reply carries 2 and 3.
        for (const auto& envelope : r.Queued)
            if (envelope.Seq > body.Ack) reply.Commands.push_back(envelope);
        return jsonAnswer(reply);
    }
    if (action == "frame") {
        // The body is raw image data, not JSON; epoch and seq are kept as strings, and are empty
        // when they are missing from the query.
        if (request.headers.get("Content-Type") != "image/jpeg")
            return errorAnswer(400, "Tipo non valido");
        r.Frames.push_back(
            {queryValue(request.query, "epoch"), queryValue(request.query, "seq"), request.body});
        return jsonAnswer(EmptyBody{});
    }
    if (action == "stop") {
        EmptyBody body;
        if (auto read = net::readJSON(request, body); !read)
            return errorAnswer(400, read.error().text());
        ++r.Stops;
        return jsonAnswer(EmptyBody{});
    }
    return errorAnswer(404, "Percorso sconosciuto");
}

net::Response RelayServer::State::deviceCall(const net::Request& request, std::string_view rest) {
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) return errorAnswer(404, "Percorso sconosciuto");
    auto it = devices.find(std::string(rest.substr(0, slash)));
    // Once a device is removed, each further call to it gets 401.
    if (it == devices.end() || it->second.Removed ||
        !authorized(request, it->second.Credential.Native))
        return errorAnswer(401, "Dispositivo non collegato");
    RelayDevice& d = it->second;
    auto action = rest.substr(slash + 1);
    if (action == "poll") {
        PollRequest body;
        if (auto read = net::readJSON(request, body); !read)
            return errorAnswer(400, read.error().text());
        d.Polls.push_back({body.Ready, body.Screen});
        DevicePoll reply;
        // Each poll hands over at most one request, oldest first; when none is queued, Request is
        // left at its default.
        if (!d.Requests.empty()) {
            reply.Request = d.Requests.front();
            d.Requests.pop_front();
        }
        return jsonAnswer(reply);
    }
    if (action == "remove") {
        EmptyBody body;
        if (auto read = net::readJSON(request, body); !read)
            return errorAnswer(400, read.error().text());
        d.Removed = true;
        return jsonAnswer(EmptyBody{});
    }
    return errorAnswer(404, "Percorso sconosciuto");
}

RelayServer::RelayServer(std::string path) : state_(std::make_shared<State>()) {
    state_->prefix = path + "/relay/v1/";
    net::ServerSettings settings;
    // 16 << 20 is 16,777,216 bytes, room for large frame bodies.
    settings.defaultBodyLimit = 16 << 20;
    // Port 0 lets the system pick a free port; localAddress then reports the port it chose.
    auto server = net::Server::listen(
        "127.0.0.1:0", settings,
        [state = state_](net::Request& request) { return state->answer(request); });
    // Construction fails with the listen error rather than leaving the object without a server.
    if (!server) throw std::runtime_error(server.error().text());
    server_ = std::move(*server);
    origin_ = "http://" + server_->localAddress() + path;
}

RelayServer::~RelayServer() {
    {
        std::lock_guard lock(state_->mu);
        // closed is set under mu so a waiter cannot check the predicate and miss the wake-up.
        state_->closed = true;
    }
    state_->closing.notify_all();
    server_->close();
}

void RelayServer::addPairCode(const std::string& code, const std::string& room,
                              const std::string& native) {
    std::lock_guard lock(state_->mu);
    state_->pairCodes[code] = {room, native};
}

void RelayServer::addPeer(const std::string& room, Peer peer) {
    std::lock_guard lock(state_->mu);
    state_->rooms[room].Peers.push_back(std::move(peer));
}

std::uint64_t RelayServer::queueCommand(const std::string& room, const Peer& peer,
                                        std::string commandJson) {
    std::lock_guard lock(state_->mu);
    RelayRoom& r = state_->rooms[room];
    // Sequence numbers start at 1 per room, so Ack 0 acknowledges nothing.
    std::uint64_t seq = r.NextSeq++;
    r.Queued.push_back({seq, peer, RawJson{std::move(commandJson)}});
    return seq;
}

void RelayServer::addClaimCode(const std::string& code, DeviceCredential credential) {
    std::lock_guard lock(state_->mu);
    state_->claimCodes[code] = std::move(credential);
}

void RelayServer::queueDeviceRequest(const std::string& deviceId, DeviceRequest request) {
    std::lock_guard lock(state_->mu);
    // This creates the device entry when it is missing; such a device still has no credential
    // until it is claimed.
    state_->devices[deviceId].Requests.push_back(std::move(request));
}

void RelayServer::script(ScriptedAnswer answer) {
    std::lock_guard lock(state_->mu);
    state_->scripted.push_back(std::move(answer));
}

// Returns a copy taken under the lock, so later requests don't change it.
std::optional<RelayRoom> RelayServer::room(const std::string& id) const {
    std::lock_guard lock(state_->mu);
    auto it = state_->rooms.find(id);
    if (it == state_->rooms.end()) return std::nullopt;
    return it->second;
}

std::optional<RelayDevice> RelayServer::device(const std::string& id) const {
    std::lock_guard lock(state_->mu);
    auto it = state_->devices.find(id);
    if (it == state_->devices.end()) return std::nullopt;
    return it->second;
}

std::vector<ReceivedRequest> RelayServer::requests() const {
    std::lock_guard lock(state_->mu);
    return state_->received;
}

}  // namespace scribolta::testing
