/*
 * Keeps a presenter's shared drawing session in memory: the invitation list, each person's one
 * approved device, devices waiting for approval, connected members with bearer tokens and
 * presence, the shared marks with each member's redo stack, the view epoch and the latest screen
 * frame. A device comes in through Join, which either connects a trusted key at once with a token
 * or queues it in pending until the presenter calls Approve. Later requests resolve their token
 * with Authenticate and act through Submit. Every public method takes mu, and the helpers named
 * Locked expect it already held. Marks live in an immutable shared snapshot that editMarksLocked
 * replaces on each change, and a clear bumps the epoch so that commands and frames of the old view
 * are refused.
 */
#include "collab/Session.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "base/Utf8.h"
#include "collab/Email.h"
#include "collab/Validation.h"

namespace scribolta::collab {

namespace {

// Authenticate refuses any token of another length before comparing anything.
constexpr std::size_t tokenBytes = 32;
// Indices tried for a free colour before giving up on finding one: far more
// than the distinct colours ColorFor can make.
constexpr int colorSearchLimit = 1 << 16;

// A command or mark of an epoch that a clear has ended: the sender may
// refresh its view and draw again.
std::unexpected<Error> staleEpoch() {
    return failure(std::string(staleEpochText), ErrorKind::Stale);
}

// The same text serves every refused identity, right or state, so a caller cannot tell these cases
// apart from the reply.
std::unexpected<Error> unauthorized() {
    return failure(std::string(unauthorizedText));
}

bool contains(const auto& map, std::string_view key) {
    return map.find(key) != map.end();
}

// Normalises every e-mail and drops the presenter's own and the repeats.
Result<std::set<std::string>> normalizeInvitations(std::span<const std::string> emails,
                                                   const std::string& ownerEmail) {
    // A std::set removes repeats, so two inputs that normalise to one address leave a single
    // entry.
    std::set<std::string> out;
    for (const auto& e : emails) {
        // One malformed address fails the whole list, and nothing partial is returned.
        auto email = TRY(NormalizeEmail(e));
        if (email != ownerEmail) out.insert(std::move(email));
    }
    return out;
}

}  // namespace

// marks starts as an empty snapshot, so View and the ink helpers can dereference it without a null
// check.
Session::Session(Identity owner, const Clock& clock) : owner_(std::move(owner)), clock_(clock) {
    marks = std::make_shared<const MarkList>();
}

Result<std::shared_ptr<Session>> NewSession(const Identity& owner, const TrustedMap& trusted,
                                            const ColorMap& colors, const Screen& screen,
                                            std::span<const std::string> allowed,
                                            TrustCallback onTrust, const Clock& clock) {
    Identity presenter = owner;
    presenter.Email = TRY(NormalizeEmail(owner.Email));
    presenter.Name = ValidName(owner.Name);
    if (presenter.Name.empty() || utf8::codePointCount(presenter.Name) > maxNameCodePoints)
        return failure("Inserisci il tuo nome");
    if (screen.Width < 1 || screen.Width > maxScreenPixels || screen.Height < 1 ||
        screen.Height > maxScreenPixels)
        return failure("Schermo non supportato");

    auto invited = TRY(normalizeInvitations(allowed, presenter.Email));
    // The presenter was dropped from invited, so this refuses 64 or more invitees: at most 63 plus
    // the presenter fill the 64 seats.
    if (invited.size() >= maxMembers)
        return failure("La beta supporta fino a 64 partecipanti, presentatore incluso");

    // The constructor is private, so make_shared cannot reach it; this friend function calls new
    // directly instead.
    std::shared_ptr<Session> s(new Session(std::move(presenter), clock));
    // No other thread can see s yet, but the lock keeps the rule that the Locked helpers run with
    // mu held.
    std::lock_guard lock(s->mu);
    s->onTrust = std::move(onTrust);
    s->allowed = std::move(invited);
    s->trusted = trusted;
    s->colors = colors;
    s->state.ID = RandomID();
    s->state.Revision = s->state.InkRevision = s->state.Epoch = 1;
    s->state.Screen = screen;
    s->state.HostID = s->owner_.ID();

    Session::participant host;
    host.member.ID = s->state.HostID;
    host.member.Name = s->owner_.Name;
    host.member.Email = s->owner_.Email;
    // The presenter keeps a remembered colour only if nobody else has it; otherwise the first free
    // one is recorded.
    host.member.Color = s->colorLocked(s->owner_.Email);
    host.member.Host = host.member.Online = host.member.CanDraw = true;
    host.seen = s->nowMillis();
    s->peers.emplace(host.member.ID, std::move(host));
    return s;
}

// The pointer refers into peers and stays valid only until that entry is erased.
Session::participant* Session::findLocked(std::string_view memberID) {
    auto it = peers.find(memberID);
    return it == peers.end() ? nullptr : &it->second;
}

// The colour remembered for this e-mail is kept only when no other address has it. Otherwise the
// first ColorFor(i) not used by any entry is stored. For example, with {a: c0, b: c0}, a call for
// a finds c0 shared and, since c0 is taken, tries ColorFor(1) next.
std::string Session::colorLocked(const std::string& email) {
    auto own = colors.find(email);
    if (own != colors.end() && !own->second.empty()) {
        bool shared = std::ranges::any_of(colors, [&](const auto& entry) {
            return entry.first != email && entry.second == own->second;
        });
        if (!shared) return own->second;
    }
    // The e-mail's own current colour counts as taken too, so a shared colour is never picked
    // again for it.
    std::set<std::string_view> taken;
    for (const auto& [_, color] : colors) taken.insert(color);
    std::string color = ColorFor(0);
    for (int i = 0; i < colorSearchLimit; ++i) {
        std::string candidate = ColorFor(i);
        if (!taken.contains(candidate)) {
            color = std::move(candidate);
            break;
        }
    }
    // When every colour is taken (thousands of people remembered), the first
    // one is shared rather than searching forever with the lock held.
    colors[email] = color;
    return color;
}

// Revision grows only when a member turns from offline to online; refreshing seen alone leaves it
// unchanged.
void Session::markOnlineLocked(participant& p, std::int64_t now) {
    p.seen = now;
    if (!p.member.Online) {
        p.member.Online = true;
        ++state.Revision;
    }
}

void Session::dropExpiredPendingLocked(std::int64_t now) {
    std::erase_if(pending, [&](const auto& entry) {
        return now - entry.second.Created > pendingLifetimeMillis;
    });
}

// Copies the vector of pointers (not the marks), installs the copy as the new snapshot and returns
// it. Snapshots already handed to View stay as they were. Each call copies again, so a change
// calls it once.
Session::MarkList& Session::editMarksLocked() {
    auto copy = std::make_shared<MarkList>(*marks);
    MarkList& list = *copy;
    marks = std::move(copy);
    return list;
}

Result<JoinReply> Session::Join(const JoinRequest& request) {
    // The signature is checked before the lock: it is the expensive part, and
    // it needs nothing of the session.
    PublicKey publicKey = TRY(VerifyJoin(request, clock_));
    // The member ID comes from the key, so one key always maps to the same ID.
    const std::string id = KeyID(publicKey);

    std::lock_guard lock(mu);
    // A closed session or an uninvited address is refused before the nonce is recorded.
    if (state.Closed || !allowed.contains(request.Email)) return unauthorized();

    const std::int64_t now = nowMillis();
    // Nonces older than the memory window are forgotten first, so a replay is caught only within
    // that window.
    std::erase_if(nonces,
                  [&](const auto& entry) { return now - entry.second > nonceMemoryMillis; });
    if (nonces.contains(request.Nonce)) return failure("Richiesta già utilizzata");
    if (nonces.size() > maxNonces) return failure("Troppe richieste; riprova tra poco");
    // Remembered from here on, even when a later step refuses the request.
    nonces.emplace(request.Nonce, now);

    if (auto r = rejected.find(id); r != rejected.end() && r->second > now)
        return failure("Il presentatore ha rifiutato questo dispositivo");
    // An ID already connected under another e-mail cannot be claimed with this one.
    participant* existing = findLocked(id);
    if (existing && existing->member.Email != request.Email) return unauthorized();

    JoinReply reply;
    reply.ID = id;
    reply.Code = deviceCode(id);

    // The request is trusted only when the approved device recorded for this e-mail is exactly
    // this key's ID.
    if (auto t = trusted.find(request.Email); t != trusted.end() && t->second == id) {
        if (!existing) {
            // The member limit applies only to a new participant; a reconnecting one is never
            // refused for it.
            if (peers.size() >= maxMembers) return failure("Sessione piena");
            participant p;
            p.member.ID = id;
            p.member.Name = request.Name;
            p.member.Email = request.Email;
            p.member.Color = colorLocked(request.Email);
            p.member.CanDraw = true;
            existing = &peers.emplace(id, std::move(p)).first->second;
            ++state.Revision;
        }
        // A member that left keeps its approval but not its token: it gets a
        // new one now.
        if (existing->token.empty()) existing->token = RandomID();
        markOnlineLocked(*existing, now);
        // Removes any leftover waiting request of this device, now that it is connected.
        pending.erase(id);
        reply.Status = "connected";
        reply.Token = existing->token;
        return reply;
    }

    dropExpiredPendingLocked(now);
    auto waiting = pending.find(id);
    // A device already waiting only refreshes its request; the limit is on
    // how many devices wait, not on how often each one asks.
    if (waiting == pending.end() && pending.size() >= maxPending)
        return failure("Troppe richieste in attesa");
    // While a device waits, it may not change the name or e-mail it asked with.
    if (waiting != pending.end() &&
        (waiting->second.Name != request.Name || waiting->second.Email != request.Email))
        return unauthorized();
    collab::Pending entry{.ID = id,
                          .Name = request.Name,
                          .Email = request.Email,
                          .Code = deviceCode(id),
                          .Created = now};
    // insert_or_assign also resets Created, so a device that keeps asking restarts its waiting
    // lifetime.
    pending.insert_or_assign(id, std::move(entry));
    reply.Status = "pending";
    reply.Message = pendingMessage;
    return reply;
}

Result<void> Session::Approve(std::string_view memberID, bool accept) {
    collab::Configuration copies;
    {
        std::lock_guard lock(mu);
        const std::int64_t now = nowMillis();
        dropExpiredPendingLocked(now);
        auto it = pending.find(memberID);
        if (it == pending.end()) return failure("Richiesta non più presente");
        // The request is consumed whether it is accepted, refused or fails the invitation check;
        // in each case the device must join again.
        collab::Pending request = std::move(it->second);
        pending.erase(it);
        if (!accept) {
            // Join refuses this ID until now plus 30 minutes.
            rejected.insert_or_assign(request.ID, now + rejectionMillis);
            return {};
        }
        if (!allowed.contains(request.Email)) return unauthorized();
        // One device per person: this overwrites any previously approved ID for the e-mail.
        trusted[request.Email] = request.ID;
        // The newly approved device replaces the person's earlier one.
        std::erase_if(peers, [&](const auto& entry) {
            const Member& m = entry.second.member;
            return !m.Host && m.Email == request.Email && m.ID != request.ID;
        });
        // Makes sure the e-mail has a recorded colour before the maps are copied.
        colorLocked(request.Email);
        // Both copies are taken under the lock, so the callback receives a consistent pair.
        copies.trusted = trusted;
        copies.colors = colors;
        ++state.Revision;
    }
    // The panel's callback takes its own lock and writes a file, so it runs
    // after the session's lock is released.
    if (onTrust) onTrust(std::move(copies.trusted), std::move(copies.colors));
    return {};
}

std::vector<collab::Pending> Session::Pending() {
    std::vector<collab::Pending> out;
    {
        std::lock_guard lock(mu);
        dropExpiredPendingLocked(nowMillis());
        out.reserve(pending.size());
        for (const auto& [_, p] : pending) out.push_back(p);
    }
    // Ordered by e-mail; the map's order by ID breaks ties between two
    // devices of one person.
    std::ranges::stable_sort(out, {}, &collab::Pending::Email);
    return out;
}

Result<std::string> Session::Authenticate(std::string_view token) {
    std::lock_guard lock(mu);
    if (state.Closed || token.size() != tokenBytes) return unauthorized();
    participant* match = nullptr;
    // Every token is compared in full, so that the time taken does not tell
    // how much of a guess was right.
    for (auto& [_, p] : peers) {
        if (p.token.size() != tokenBytes) continue;
        // There is no early break, so every token costs the same comparison.
        if (CRYPTO_memcmp(p.token.data(), token.data(), tokenBytes) == 0) match = &p;
    }
    if (!match) return unauthorized();
    // A successful authentication also counts as presence.
    markOnlineLocked(*match, nowMillis());
    return match->member.ID;
}

State Session::View() {
    State out;
    std::shared_ptr<const MarkList> snapshot;
    {
        std::lock_guard lock(mu);
        const std::int64_t now = nowMillis();
        for (auto& [_, p] : peers) {
            // The presenter never goes offline. For example, another member seen at 1000 is marked
            // offline at now 9001, since 8001 exceeds 8000, and loses its cursor.
            if (!p.member.Host && p.member.Online && now - p.seen > presenceTimeoutMillis) {
                p.member.Online = false;
                p.member.Cursor.reset();
                ++state.Revision;
            }
        }
        // The copy's Members and Marks are filled from peers and the snapshot below.
        out = state;
        out.Members.reserve(peers.size());
        for (const auto& [_, p] : peers) out.Members.push_back(p.member);
        // Copying the shared_ptr keeps this snapshot alive even if a later change replaces marks.
        snapshot = marks;
    }
    // The copies are finished outside the lock: the snapshot of marks is
    // never changed once made, and the members are already copied.
    std::ranges::stable_sort(out.Members, [](const Member& a, const Member& b) {
        // The presenter comes first, then members by e-mail.
        if (a.Host != b.Host) return a.Host;
        return a.Email < b.Email;
    });
    out.Marks.reserve(snapshot->size());
    for (const MarkPtr& m : *snapshot) out.Marks.push_back(*m);
    return out;
}

Result<void> Session::Submit(std::string_view memberID, Command command) {
    // Checking a mark of thousands of points needs nothing of the session,
    // so it happens before the lock; its verdict is used at its turn below.
    Result<void> markCheck;
    // markCheck stays a success unless a stroke carries a mark to validate.
    if (command.Kind == "stroke" && command.Mark) markCheck = ValidateMark(*command.Mark);

    std::lock_guard lock(mu);
    participant* p = findLocked(memberID);
    if (!p || state.Closed) return unauthorized();
    // seen is refreshed even for a command refused as stale, but Online is not set here.
    p->seen = nowMillis();
    // Every kind, cursor included, must carry the current epoch.
    if (command.Epoch != state.Epoch) return staleEpoch();

    if (command.Kind == "cursor") {
        if (command.Cursor && !validPoint(command.Cursor->X, command.Cursor->Y))
            return failure("Cursore non valido");
        p->member.Cursor = command.Cursor;
        // A cursor move changes Revision but not InkRevision.
        ++state.Revision;
        return {};
    }
    // Only the presenter's clear wipes the board, and it needs no CanDraw. Anyone else's clear
    // goes to submitInkLocked and removes only that member's own marks.
    if (command.Kind == "clear" && p->member.Host) {
        clearLocked(presenterClearReason);
        return {};
    }
    // CanDraw is checked only for ink, so a suspended member can still move its cursor.
    if (!p->member.CanDraw) return failure("Il presentatore ha sospeso la scrittura");
    return submitInkLocked(*p, command, markCheck);
}

// Each ink kind that succeeds bumps both Revision and InkRevision, even when nothing changed, such
// as an undo with no marks. The one exception is a delete of an absent ID.
Result<void> Session::submitInkLocked(participant& p, Command& command,
                                      const Result<void>& markCheck) {
    const std::string& id = p.member.ID;
    auto byAuthor = [&](const MarkPtr& m) { return m->AuthorID == id; };
    if (command.Kind == "redo") {
        // Redo is allowed only below maxMarks. A mark from an older epoch is popped and dropped.
        if (!p.redo.empty() && marks->size() < maxMarks) {
            MarkPtr top = std::move(p.redo.back());
            p.redo.pop_back();
            if (top->Epoch == state.Epoch) editMarksLocked().push_back(std::move(top));
        }
    } else if (command.Kind == "undo") {
        auto newest = std::ranges::find_if(marks->rbegin(), marks->rend(), byAuthor);
        if (newest != marks->rend()) {
            // For example, with marks [a, b, c] and the author's newest at b, the distance from b
            // to rend is 2, so the index is 1.
            auto index = static_cast<std::size_t>(std::distance(newest, marks->rend()) - 1);
            // The shared pointer itself goes onto the redo stack; the mark is not copied.
            p.redo.push_back(*newest);
            MarkList& list = editMarksLocked();
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
        }
    } else if (command.Kind == "clear") {
        // The snapshot is copied only when there is something to remove. Clearing also empties the
        // member's redo stack.
        if (std::ranges::any_of(*marks, byAuthor)) std::erase_if(editMarksLocked(), byAuthor);
        p.redo.clear();
    } else if (command.Kind == "delete") {
        auto found =
            std::ranges::find_if(*marks, [&](const MarkPtr& m) { return m->ID == command.ID; });
        if (found == marks->end()) return {};  // nothing to delete, nothing changed
        if ((*found)->AuthorID != id) return unauthorized();
        // The index is taken before editMarksLocked replaces marks, because the iterator points
        // into the old snapshot.
        auto index = found - marks->begin();
        MarkList& list = editMarksLocked();
        list.erase(list.begin() + index);
    } else if (command.Kind == "stroke") {
        TRY(strokeLocked(p, command, markCheck));
    } else {
        return failure("Comando sconosciuto");
    }
    ++state.Revision;
    ++state.InkRevision;
    return {};
}

// A mark whose ID exists is replaced in place, but only by its author, and keeps its Created time.
// A new ID is appended within maxMarks and empties the author's redo stack.
Result<void> Session::strokeLocked(participant& p, Command& command,
                                   const Result<void>& markCheck) {
    if (!command.Mark) return failure("Tratto mancante");
    // The validation verdict is reported only now, after the membership, epoch and permission
    // checks in Submit.
    if (!markCheck) return std::unexpected(markCheck.error());
    Mark& mark = *command.Mark;
    // The mark's own epoch must match the view as well as the command's.
    if (mark.Epoch != state.Epoch) return staleEpoch();

    auto found = std::ranges::find_if(*marks, [&](const MarkPtr& m) { return m->ID == mark.ID; });
    if (found != marks->end()) {
        if ((*found)->AuthorID != p.member.ID) return unauthorized();
        mark.Created = (*found)->Created;
    } else {
        // The limit applies only to new marks, so an existing one can still be replaced at 350.
        if (marks->size() >= maxMarks)
            return failure("Limite di 350 segni raggiunto: salva una PNG e pulisci");
        mark.Created = nowMillis();
        p.redo.clear();
    }
    // The host decides who drew the mark. The points need no copy: a point
    // list never changes once made.
    mark.AuthorID = p.member.ID;
    mark.Author = p.member.Name;
    mark.Email = p.member.Email;
    mark.Color = p.member.Color;
    // When no match was found, index equals the size (for example 5 of 5), and the check below
    // turns it into a push_back.
    auto index = found - marks->begin();
    auto stored = std::make_shared<const Mark>(std::move(mark));
    MarkList& list = editMarksLocked();
    if (static_cast<std::size_t>(index) < list.size())
        list[static_cast<std::size_t>(index)] = std::move(stored);
    else
        list.push_back(std::move(stored));
    return {};
}

// Bumping the epoch makes pending commands, marks and frames of the old view fail their epoch
// checks.
void Session::clearLocked(std::string_view reason) {
    ++state.Epoch;
    ++state.Revision;
    ++state.InkRevision;
    // Readers holding the old snapshot keep it; only the session moves to a new empty one.
    marks = std::make_shared<const MarkList>();
    state.ClearReason = reason;
    frame = Frame{};
    for (auto& [_, p] : peers) {
        p.redo.clear();
        p.member.Cursor.reset();
    }
}

// On a closed session this does nothing, not even a Revision bump.
void Session::Clear(std::string_view reason) {
    std::lock_guard lock(mu);
    if (!state.Closed) clearLocked(reason);
}

Result<void> Session::Permission(std::string_view memberID, bool canDraw) {
    std::lock_guard lock(mu);
    participant* p = findLocked(memberID);
    // The presenter's own drawing right cannot be changed.
    if (!p || p->member.Host) return unauthorized();
    p->member.CanDraw = canDraw;
    ++state.Revision;
    return {};
}

Result<void> Session::Remove(std::string_view memberID) {
    std::lock_guard lock(mu);
    participant* p = findLocked(memberID);
    if (!p || p->member.Host) return unauthorized();
    // The ID is copied because p points into peers and dies with the erase.
    const std::string id = p->member.ID;
    // Withdrawing the invitation and the approval means a later Join is refused until the person
    // is invited again.
    allowed.erase(p->member.Email);
    trusted.erase(p->member.Email);
    peers.erase(id);
    pending.erase(id);
    // Relay peers have no invitation to withdraw, so a 12-hour rejection is what keeps them out.
    if (id.starts_with(teamsPeerPrefix))
        rejected.insert_or_assign(id, nowMillis() + teamsRemovalMillis);
    ++state.Revision;
    return {};
}

void Session::Leave(std::string_view memberID) {
    std::lock_guard lock(mu);
    participant* p = findLocked(memberID);
    if (!p || p->member.Host) return;
    // The device stays approved: its next join makes it a member again at
    // once, with a new token.
    peers.erase(peers.find(memberID));
    ++state.Revision;
}

bool Session::PublishFrame(std::span<const std::uint8_t> jpeg, std::uint64_t epoch,
                           std::uint64_t seq) {
    if (jpeg.size() > maxFrameBytes) return false;
    // The copy is made before taking the lock and the replaced frame is
    // released after it, so that a 3 MiB copy never holds anybody up.
    auto bytes = std::make_shared<const Bytes>(jpeg.begin(), jpeg.end());
    // replaced is declared outside the block, so the old frame's bytes are released after the lock
    // is gone.
    Frame replaced;
    {
        std::lock_guard lock(mu);
        // A frame is accepted only for the current epoch, so a clear makes frames already in
        // flight fail.
        if (state.Closed || epoch != state.Epoch) return false;
        replaced = std::move(frame);
        frame =
            Frame{.JPEG = std::move(bytes), .Epoch = epoch, .Seq = seq, .Captured = nowMillis()};
    }
    return true;
}

Frame Session::LatestFrame() {
    std::lock_guard lock(mu);
    // The copy shares the immutable bytes pointer rather than the image data.
    return frame;
}

// allowed, trusted and colors survive; the Closed flag makes later calls refuse.
void Session::Close() {
    std::lock_guard lock(mu);
    state.Closed = true;
    ++state.Revision;
    marks = std::make_shared<const MarkList>();
    frame = Frame{};
    pending.clear();
    peers.clear();
}

Result<void> Session::SetAllowed(std::span<const std::string> emails) {
    // The presenter's e-mail never changes, so it is read without the lock.
    auto invited = TRY(normalizeInvitations(emails, owner_.Email));
    // 63 invitees plus the presenter make maxMembers, the same bound NewSession keeps.
    if (invited.size() > maxInvited) return failure("Massimo 63 colleghi nella beta");

    std::lock_guard lock(mu);
    allowed = std::move(invited);
    // Members whose address left the list are dropped. This includes relay peers, whose made-up
    // address stays only if it is itself invited.
    std::erase_if(peers, [&](const auto& e) {
        return !e.second.member.Host && !allowed.contains(e.second.member.Email);
    });
    std::erase_if(pending, [&](const auto& e) { return !allowed.contains(e.second.Email); });
    // trusted is keyed by e-mail, so approvals of uninvited people are forgotten too.
    std::erase_if(trusted, [&](const auto& e) { return !allowed.contains(e.first); });
    ++state.Revision;
    return {};
}

collab::Configuration Session::Configuration() {
    std::lock_guard lock(mu);
    return {.trusted = trusted, .colors = colors};
}

Result<void> Session::registerTeamsPeer(std::string_view memberID, std::string_view name) {
    // The ID must be the prefix followed by exactly 32 characters.
    if (memberID.size() != teamsPeerPrefix.size() + 32 || !memberID.starts_with(teamsPeerPrefix))
        return unauthorized();
    // The name must already be valid as given; it is refused rather than cleaned.
    if (ValidName(name) != name || name.empty() || utf8::codePointCount(name) > maxNameCodePoints)
        return unauthorized();

    std::lock_guard lock(mu);
    const std::int64_t now = nowMillis();
    if (state.Closed) return unauthorized();
    if (auto r = rejected.find(memberID); r != rejected.end() && r->second > now)
        return unauthorized();
    participant* p = findLocked(memberID);
    if (!p) {
        if (peers.size() >= maxMembers) return failure("Sessione piena");
        participant peer;
        peer.member.ID = memberID;
        peer.member.Name = name;
        // The made-up address gives the peer a key in colors, and colorLocked records its colour
        // there.
        peer.member.Email = std::string(memberID) + "@" + std::string(teamsPeerDomain);
        peer.member.Color = colorLocked(peer.member.Email);
        peer.member.CanDraw = true;
        p = &peers.emplace(peer.member.ID, std::move(peer)).first->second;
        ++state.Revision;
    }
    // For an already registered peer this only refreshes presence; its name is not updated.
    markOnlineLocked(*p, now);
    return {};
}

}  // namespace scribolta::collab
