#pragma once
// The status object that every panel page polls several times a second:
// the shared state with the panel's connection status around it. While
// presenting the state holds up to 350 marks of 4,096 points, some 60 MB of
// text, so the object is encoded once per revision and every poll of that
// revision shares the same text.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/Error.h"
#include "base/JsonFields.h"
#include "collab/Records.h"
#include "net/Http.h"
#include "teamsbridge/Records.h"

namespace scribolta::collab {

// The linked PC of the meeting relay, as the panel reports it.
struct DeviceStatus {
    bool Linked = false;
    bool Online = false;
    bool Ready = false;
    std::string Name;
    std::string Screen;

    bool operator==(const DeviceStatus&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("linked", &DeviceStatus::Linked),
                          json::field("online", &DeviceStatus::Online),
                          json::field("ready", &DeviceStatus::Ready),
                          json::field("name", &DeviceStatus::Name),
                          json::field("screen", &DeviceStatus::Screen)};
    }
};

// The members of GET /api/state, in order. "host" and "pending" are there
// only while presenting, "teams" only while a meeting-relay share runs.
struct PanelStatus {
    State state;
    JoinReply join;
    std::string message;
    std::string tool;
    DeviceStatus pc;
    // Only while a meeting-relay share runs.
    std::optional<teamsbridge::Status> teams;
    std::optional<HostInfo> host;
    std::optional<std::vector<Pending>> pending;
    // Raised by the panel whenever one of its own members changes; not sent.
    std::uint64_t revision = 0;

    static constexpr auto jsonFields() {
        return std::tuple{json::field("state", &PanelStatus::state),
                          json::field("join", &PanelStatus::join),
                          json::field("message", &PanelStatus::message),
                          json::field("tool", &PanelStatus::tool),
                          json::field("pc", &PanelStatus::pc),
                          json::field("teams", &PanelStatus::teams, json::OmitEmpty),
                          json::field("host", &PanelStatus::host, json::OmitEmpty),
                          json::field("pending", &PanelStatus::pending, json::OmitEmpty)};
    }
};

// The whole object written at once, as json::encode does: what every
// answer would cost without the cache.
Result<std::string> encodeStatus(const PanelStatus& status);

// The object's text in pieces: the state's encoding, shared with the
// marks' point texts, between the opening and the panel's members.
class EncodedPanelStatus {
  public:
    std::vector<std::string_view> pieces() const;
    std::size_t size() const;
    std::string text() const;

  private:
    friend class StatusCache;
    std::shared_ptr<const EncodedState> state_;
    std::string tail_;  // the members after "state", the closing brace and a line feed
};

class StatusCache {
  public:
    // The encoding of status; made anew only when the panel's revision, the
    // state's session or revision, or the waiting list differ from the
    // encoding held.
    Result<std::shared_ptr<const EncodedPanelStatus>> encoded(const PanelStatus& status);

  private:
    struct Key {
        std::uint64_t revision = 0;
        std::string stateID;
        std::uint64_t stateRevision = 0;
        std::optional<std::vector<Pending>> pending;
        bool operator==(const Key&) const = default;
    };
    std::mutex mu_;
    Key key_;
    std::shared_ptr<const EncodedPanelStatus> encoded_;
};

// The answer to a poll: the pieces, sent as they are.
void writeEncodedStatus(net::Response& response, std::shared_ptr<const EncodedPanelStatus> status);

}  // namespace scribolta::collab
