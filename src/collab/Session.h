#pragma once
// The presenter's in-memory shared session: who is invited, whose devices are
// approved, who waits for approval, who is connected, the shared marks with
// each member's redo stack, the view epoch and the latest frame. Safe to use
// from any thread: one lock guards everything, and callers only ever receive
// copies (the frame's bytes excepted, which never change once published).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/Clock.h"
#include "base/Error.h"
#include "collab/Identity.h"
#include "collab/Records.h"

namespace scribolta::collab {

// Limits and periods of a session.
inline constexpr std::size_t maxMembers = 64;  // the presenter included
inline constexpr std::size_t maxInvited = 63;
inline constexpr std::size_t maxPending = 128;
inline constexpr std::size_t maxNonces = 8192;
inline constexpr std::int64_t nonceMemoryMillis = 180'000;
inline constexpr std::size_t maxMarks = 350;
inline constexpr std::size_t maxFrameBytes = 3'145'728;
inline constexpr std::int64_t presenceTimeoutMillis = 8'000;
inline constexpr std::int64_t pendingLifetimeMillis = 180'000;
inline constexpr std::int64_t rejectionMillis = 30 * 60 * 1000;
inline constexpr std::int64_t teamsRemovalMillis = 12 * 60 * 60 * 1000;
inline constexpr std::int64_t maxScreenPixels = 16384;

inline constexpr std::string_view presenterClearReason = "Pulizia del presentatore";
// Carried by an error of kind Stale.
inline constexpr std::string_view staleEpochText =
    "La vista è cambiata: il tratto precedente è stato scartato";
inline constexpr std::string_view pendingMessage =
    "Attendi l’approvazione del presentatore. Verificate il codice dispositivo durante la call.";

// e-mail → member ID of the one approved device, and e-mail → colour.
using TrustedMap = std::map<std::string, std::string>;
using ColorMap = std::map<std::string, std::string>;

struct Configuration {
    TrustedMap trusted;
    ColorMap colors;
};

// Told after every approval, outside the session's lock, with copies.
using TrustCallback = std::function<void(TrustedMap trusted, ColorMap colors)>;

class Session;

Result<std::shared_ptr<Session>> NewSession(const Identity& owner, const TrustedMap& trusted,
                                            const ColorMap& colors, const Screen& screen,
                                            std::span<const std::string> allowed,
                                            TrustCallback onTrust,
                                            const Clock& clock = systemClock());

class Session {
  public:
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Result<JoinReply> Join(const JoinRequest& request);
    Result<void> Approve(std::string_view memberID, bool accept);
    std::vector<collab::Pending> Pending();
    // The member ID that owns the bearer token.
    Result<std::string> Authenticate(std::string_view token);
    State View();
    Result<void> Submit(std::string_view memberID, Command command);
    void Clear(std::string_view reason);
    Result<void> Permission(std::string_view memberID, bool canDraw);
    Result<void> Remove(std::string_view memberID);
    void Leave(std::string_view memberID);
    bool PublishFrame(std::span<const std::uint8_t> jpeg, std::uint64_t epoch, std::uint64_t seq);
    Frame LatestFrame();
    void Close();
    Result<void> SetAllowed(std::span<const std::string> emails);
    collab::Configuration Configuration();
    // Admits a peer of the meeting relay, which has no key of its own.
    Result<void> registerTeamsPeer(std::string_view memberID, std::string_view name);

    // The presenter; fixed for the life of the session.
    const Identity& owner() const { return owner_; }

  private:
    friend Result<std::shared_ptr<Session>> NewSession(const Identity&, const TrustedMap&,
                                                       const ColorMap&, const Screen&,
                                                       std::span<const std::string>, TrustCallback,
                                                       const Clock&);

    using MarkPtr = std::shared_ptr<const Mark>;
    using MarkList = std::vector<MarkPtr>;

    struct participant {
        Member member;
        std::string token;
        std::int64_t seen = 0;  // Unix milliseconds
        std::vector<MarkPtr> redo;
    };

    Session(Identity owner, const Clock& clock);

    std::int64_t nowMillis() const { return clock_.unixMillis(); }
    participant* findLocked(std::string_view memberID);
    std::string colorLocked(const std::string& email);
    void clearLocked(std::string_view reason);
    void markOnlineLocked(participant& p, std::int64_t now);
    void dropExpiredPendingLocked(std::int64_t now);
    // The marks for changing: the shared snapshot is never changed in place,
    // because View hands it out to readers outside the lock.
    MarkList& editMarksLocked();
    Result<void> submitInkLocked(participant& p, Command& command, const Result<void>& markCheck);
    Result<void> strokeLocked(participant& p, Command& command, const Result<void>& markCheck);

    mutable std::mutex mu;
    State state;  // Members and Marks are kept in peers and marks instead
    const Identity owner_;
    std::set<std::string> allowed;
    TrustedMap trusted;
    ColorMap colors;
    std::map<std::string, participant, std::less<>> peers;
    std::map<std::string, collab::Pending, std::less<>> pending;
    std::map<std::string, std::int64_t, std::less<>> rejected;
    std::unordered_map<std::string, std::int64_t> nonces;
    Frame frame;
    TrustCallback onTrust;
    std::shared_ptr<const MarkList> marks;
    const Clock& clock_;
};

}  // namespace scribolta::collab
