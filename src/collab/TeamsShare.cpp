// Meeting sharing: the session hosted on loopback only and carried through
// the relay, whose participants join as members and whose frames go up.

#include <algorithm>
#include <set>

#include "base/JsonMapping.h"
#include "base/Utf8.h"
#include "collab/Email.h"
#include "collab/TeamsConnection.h"
#include "collab/Validation.h"
#include "collab/Waiting.h"
#include "collab/WebApp.h"

namespace scribolta::collab {

namespace {

// Compared after trimming surrounding spaces and counting code points, so a pasted code with
// blanks around it still passes.
constexpr std::size_t teamsCodeLength = 10;

// The session's presenter side is reached only by the relay loop.
constexpr std::string_view loopbackOnly = "127.0.0.1:0";

bool knownScreen(const std::vector<Screen>& all, std::string_view id) {
    return std::ranges::find(all, id, &Screen::ID) != all.end();
}

}  // namespace

// Holds opMu for the whole start, so it cannot interleave with another start, a stop or Close. The
// code, e-mail, name and screen are all checked before any relay call. Pairing comes next, then
// hosting on loopback, and only after hosting succeeds is the connection recorded and the sync
// loop started.
Result<void> WebApp::StartTeams(std::string_view name, std::string_view email,
                                std::string_view server, std::string_view code,
                                std::string_view screen, bool autoClear) {
    std::lock_guard op(opMu);
    std::vector<std::string> allowed;
    {
        std::lock_guard lock(mu);
        if (closed) return failure(std::string(panelClosedText));
        // The share starts a session of its own; the saved invitation list
        // stays as it was.
        if (config.Allowed) allowed = *config.Allowed;
    }
    // The client is built before the code is checked, so a malformed server address is reported
    // first.
    auto relay = std::make_shared<teamsbridge::Client>(TRY(teamsbridge::NewClient(server)));
    if (utf8::codePointCount(utf8::trimSpace(code)) != teamsCodeLength)
        return failure(std::string(teamsCodeText));
    // Only the check matters here; startHostLocked normalizes the e-mail again through profile.
    TRY(NormalizeEmail(email));
    std::string clean = ValidName(name);
    if (!knownScreen(screens(), screen) || clean.empty() ||
        utf8::codePointCount(clean) > maxNameCodePoints)
        return failure(std::string(teamsProfileText));
    // Pairing happens before hosting. When hosting then fails, the relay is told to stop, so the
    // meeting is not left waiting on a share that never began.
    TRY(relay->Pair(net::Deadline::after(relayCallDeadline), code));

    // startHostLocked stops any current activity through stopLocked, which also clears teams,
    // before the new connection is set below.
    if (auto hosted = startHostLocked(name, email, loopbackOnly, screen, allowed, autoClear);
        !hosted) {
        (void)relay->Stop(net::Deadline::after(teamsStopDeadline));
        return hosted;
    }
    auto self = std::make_shared<teamsConnection>(teamsConnection{relay, std::stop_source{}});
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(mu);
        // startHostLocked set host. opMu is still held, so no other operation has replaced it
        // since.
        session = host->Session;
        teams = self;
        config.TeamsURL = relay->Origin;
        message = teamsActiveMessage;
        touchLocked();
    }
    // A failed save is returned, but the share stays active and its loop starts anyway.
    auto saved = save();
    startTask(
        [this, self, session, stop = self->cancel.get_token()] { teamsLoop(stop, self, session); });
    return saved;
}

// Each round sends the whole session view together with the highest acknowledged command sequence.
// It applies the peers and commands in the reply, then uploads the latest frame when its Seq is
// new. The loop ends on a stop, or after teamsFailureLimit failed rounds in a row.
void WebApp::teamsLoop(std::stop_token stop, std::shared_ptr<teamsConnection> self,
                       std::shared_ptr<Session> session) {
    teamsbridge::Client& relay = *self->client;
    std::uint64_t acknowledged = 0;
    std::optional<std::uint64_t> uploaded;  // the sequence of the last frame sent
    int failures = 0;
    for (;;) {
        auto snapshot = json::encode(session->View());
        auto reply = snapshot ? relay.Sync(net::Deadline{std::nullopt, stop}, acknowledged,
                                           std::move(*snapshot))
                              : Result<teamsbridge::SyncReply>(std::unexpected(snapshot.error()));
        // A reply that arrives after a stop is dropped, so a stopped share never submits commands
        // or writes to the panel.
        if (stop.stop_requested()) return;
        if (!reply) {
            {
                std::lock_guard lock(mu);
                if (teams == self) {
                    message = reply.error().text();
                    touchLocked();
                }
            }
            if (++failures >= teamsFailureLimit) {
                // The stop runs as a separate task because stopTeamsSession takes opMu and
                // stopLocked requests this loop's own stop. This loop returns right after
                // scheduling it.
                startTask([this, self] { stopTeamsSession(self); });
                return;
            }
        } else {
            // Only commands from peers the session registered in this reply are applied. Commands
            // from any other peer are still acknowledged, then dropped.
            std::set<std::string, std::less<>> admitted;
            for (const auto& peer : reply->Peers)
                if (session->registerTeamsPeer(peer.ID, peer.Name)) admitted.insert(peer.ID);
            for (const auto& envelope : reply->Commands) {
                // Example: with acknowledged at 7, envelopes 6 and 7 are skipped and 8 is handled.
                if (envelope.Seq <= acknowledged) continue;
                if (admitted.contains(envelope.Peer.ID)) {
                    // A command that does not decode or that the session
                    // refuses is still acknowledged: sent again, it would
                    // fail again.
                    if (auto command = json::decode<collab::Command>(envelope.Command.Text))
                        (void)session->Submit(envelope.Peer.ID, std::move(*command));
                }
                acknowledged = envelope.Seq;
            }
            collab::Frame frame = session->LatestFrame();
            // uploaded starts empty, so the first non-empty frame is always sent. After that, only
            // a frame with a different Seq is uploaded.
            if (frame.JPEG && !frame.JPEG->empty() && uploaded != frame.Seq) {
                std::string jpeg(frame.JPEG->begin(), frame.JPEG->end());
                // A failed upload is retried with the next new frame.
                if (relay.Frame(net::Deadline{std::nullopt, stop}, std::move(jpeg), frame.Epoch,
                                frame.Seq))
                    uploaded = frame.Seq;
            }
            failures = 0;
        }
        if (!waitFor(stop, teamsSyncWait)) return;
    }
}

// Returns without acting when the share was already stopped or replaced, so a late failure of an
// old loop cannot end a newer share or host.
void WebApp::stopTeamsSession(const std::shared_ptr<teamsConnection>& self) {
    std::lock_guard op(opMu);
    {
        std::lock_guard lock(mu);
        if (teams != self) return;
    }
    stopLocked();
}

}  // namespace scribolta::collab
