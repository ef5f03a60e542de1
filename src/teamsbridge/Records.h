#pragma once
// The records that the relay API carries, with their JSON members.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/Error.h"
#include "base/JsonFields.h"

namespace scribolta::teamsbridge {

// A JSON value carried as its text: the session's state going up, a
// participant's command coming down. Whoever uses it decodes it.
struct RawJson {
    std::string Text;  // empty: null
    bool operator==(const RawJson&) const = default;
};

// What pairing gives: the room and its bearer token (Native); the other
// members are kept as received.
struct Access {
    std::string Room;
    std::string Reader;
    std::string Owner;
    std::string Code;
    std::string Native;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("room", &Access::Room),
                          json::field("reader", &Access::Reader, json::OmitEmpty),
                          json::field("owner", &Access::Owner, json::OmitEmpty),
                          json::field("code", &Access::Code, json::OmitEmpty),
                          json::field("native", &Access::Native, json::OmitEmpty)};
    }
};

// A linked PC's identity at the relay; Native is its bearer token.
struct DeviceCredential {
    std::string Origin;
    std::string ID;
    std::string Native;
    std::string Name;
    bool operator==(const DeviceCredential&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("origin", &DeviceCredential::Origin),
                          json::field("id", &DeviceCredential::ID),
                          json::field("native", &DeviceCredential::Native),
                          json::field("name", &DeviceCredential::Name)};
    }
};

struct DeviceRequest {
    std::string Room;
    std::string Code;
    bool operator==(const DeviceRequest&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("room", &DeviceRequest::Room),
                          json::field("code", &DeviceRequest::Code)};
    }
};

struct DevicePoll {
    std::optional<DeviceRequest> Request;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("request", &DevicePoll::Request, json::OmitEmpty)};
    }
};

struct Peer {
    std::string ID;
    std::string Name;
    bool operator==(const Peer&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("id", &Peer::ID), json::field("name", &Peer::Name)};
    }
};

struct SyncRequest {
    std::uint64_t Ack = 0;
    RawJson State;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("ack", &SyncRequest::Ack),
                          json::field("state", &SyncRequest::State)};
    }
};

struct Envelope {
    std::uint64_t Seq = 0;
    teamsbridge::Peer Peer;
    RawJson Command;
    bool operator==(const Envelope&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("seq", &Envelope::Seq), json::field("peer", &Envelope::Peer),
                          json::field("command", &Envelope::Command)};
    }
};

struct SyncReply {
    std::vector<Peer> Peers;
    std::vector<Envelope> Commands;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("peers", &SyncReply::Peers),
                          json::field("commands", &SyncReply::Commands)};
    }
};

// Meeting sharing as the session panel reports it.
struct Status {
    bool Active = false;
    std::string URL;
    std::string Message;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("active", &Status::Active),
                          json::field("url", &Status::URL, json::OmitEmpty),
                          json::field("message", &Status::Message, json::OmitEmpty)};
    }
};

// The bodies of pairing and claiming ({"code": …}) and of a device's poll.
struct CodeRequest {
    std::string Code;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("code", &CodeRequest::Code)};
    }
};

struct PollRequest {
    bool Ready = false;
    std::string Screen;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("ready", &PollRequest::Ready),
                          json::field("screen", &PollRequest::Screen)};
    }
};

}  // namespace scribolta::teamsbridge

namespace scribolta::json {

template <>
struct Codec<teamsbridge::RawJson> {
    static void write(Writer& w, const teamsbridge::RawJson& v);
    static Result<void> read(Value v, teamsbridge::RawJson& out, const ReadOptions&);
    static bool isEmpty(const teamsbridge::RawJson& v) { return v.Text.empty(); }
};

}  // namespace scribolta::json
