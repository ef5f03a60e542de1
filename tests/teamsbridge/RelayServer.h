#pragma once
// A stand-in for the meeting relay: speaks the relay API over plain HTTP on
// loopback. The test (or a person, through its command-line mode) sets up
// pairing codes, rooms, peers, command envelopes and device requests, reads
// back what the program sent, and scripts failures.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/HttpServer.h"
#include "teamsbridge/Records.h"

namespace scribolta::testing {

// An answer given instead of the relay's own, to the first request whose
// path contains pathPart (any request when empty).
struct ScriptedAnswer {
    std::string pathPart;
    int status = 500;
    std::string body;
    std::string location;  // sent as "Location" when set
    // Waits this long (or until the server closes) before answering.
    std::chrono::milliseconds stall{0};
};

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::string contentType;
    std::string authorization;
    std::string body;
};

struct ReceivedSync {
    std::uint64_t Ack = 0;
    std::string State;
};

struct ReceivedFrame {
    std::string Epoch;
    std::string Seq;
    std::string JPEG;
};

struct RelayRoom {
    teamsbridge::Access Access;
    std::vector<teamsbridge::Peer> Peers;
    std::vector<teamsbridge::Envelope> Queued;  // answered while above the acknowledged number
    std::uint64_t NextSeq = 1;
    std::vector<ReceivedSync> Syncs;
    std::vector<ReceivedFrame> Frames;
    int Stops = 0;
};

struct ReceivedPoll {
    bool Ready = false;
    std::string Screen;
};

struct RelayDevice {
    teamsbridge::DeviceCredential Credential;
    std::deque<teamsbridge::DeviceRequest> Requests;  // one answered per poll
    std::vector<ReceivedPoll> Polls;
    bool Removed = false;
};

class RelayServer {
  public:
    // Listens on 127.0.0.1 with a free port; origin() is "http://127.0.0.1:port" + path.
    explicit RelayServer(std::string path = "/relay");
    ~RelayServer();

    const std::string& origin() const { return origin_; }

    // A pairing code (as the relay stores it: upper case, no spaces) that
    // opens a new room with this id and token.
    void addPairCode(const std::string& code, const std::string& room, const std::string& native);
    void addPeer(const std::string& room, teamsbridge::Peer peer);
    // Queues a participant's command; returns its sequence number.
    std::uint64_t queueCommand(const std::string& room, const teamsbridge::Peer& peer,
                               std::string commandJson);

    // A claim code that links a device with this credential.
    void addClaimCode(const std::string& code, teamsbridge::DeviceCredential credential);
    void queueDeviceRequest(const std::string& deviceId, teamsbridge::DeviceRequest request);

    void script(ScriptedAnswer answer);

    // Snapshots of what arrived so far.
    std::optional<RelayRoom> room(const std::string& id) const;
    std::optional<RelayDevice> device(const std::string& id) const;
    std::vector<ReceivedRequest> requests() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
    std::unique_ptr<net::Server> server_;
    std::string origin_;
};

}  // namespace scribolta::testing
