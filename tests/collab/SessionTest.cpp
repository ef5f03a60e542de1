/*
 * Exercises the shared drawing session through its public calls: creation checks, device join and
 * approval, replay limits, membership caps, ink commands with undo, redo, delete and clear, frames
 * and meeting-relay peers. A fixture builds each session on a ManualClock, so time windows such as
 * 8 s, 180 s, 30 min and 12 h are crossed by advancing it to the exact millisecond. The trust
 * callback given to NewSession is recorded, so tests can count approvals and compare the device
 * and colour maps it hands out. A device connects in two steps: its first Join is pending, Approve
 * grants it, and a later Join returns connected with a token that Authenticate maps back to the
 * member ID. Most refusals are checked by their user-facing Italian message.
 */
#include <gtest/gtest.h>

#include "collab/Fixtures.h"
#include "collab/Session.h"
#include "collab/Validation.h"
#include "support/Matchers.h"

namespace scribolta::collab {
namespace {

using namespace std::chrono_literals;
using scribolta::testing::ErrorIs;
using scribolta::testing::Succeeds;
using testing::makeIdentity;
using testing::makeMark;

// The fixed screen given to the fixture's sessions; View().Screen is later compared with it.
const Screen screen{
    .ID = "mon-1", .Name = "Monitor 1", .Left = 0, .Top = 0, .Width = 1920, .Height = 1080};

// Gives distinct invited addresses for the tests that need dozens of people.
std::string email(int i) {
    return "person" + std::to_string(i) + "@example.com";
}

class SessionTest : public ::testing::Test {
  protected:
    // Each test starts with three invited people; the owner is not among them.
    void SetUp() override { start({"anna@example.com", "bruno@example.com", "carla@example.com"}); }

    // Replaces the fixture's session; trusted and colors seed the approved devices and stored
    // colours a previous session would have saved.
    void start(std::vector<std::string> invited, TrustedMap trusted = {}, ColorMap colors = {}) {
        session = NewSession(
                      owner, trusted, colors, screen, invited,
                      [this](TrustedMap t, ColorMap c) {
                          // Kept in call order, so a test can count approvals and read the latest
                          // maps from back().
                          trustCalls.push_back({t, c});
                      },
                      clock)
                      .value();
    }

    Result<JoinReply> join(const Identity& id) {
        // Each call builds a fresh request from the clock, so repeated joins do not collide as
        // replays, unlike resending one saved request.
        return session->Join(id.JoinRequest(clock).value());
    }

    // Joins, is approved and joins again; returns the bearer token.
    std::string connect(const Identity& id) {
        // A device trusted from the start connects on its first join, so approval is skipped then.
        auto first = join(id);
        EXPECT_THAT(first, Succeeds());
        if (first && first->Status == "connected") return first->Token;
        EXPECT_THAT(session->Approve(id.ID(), true), Succeeds());
        auto second = join(id);
        EXPECT_EQ(second.value().Status, "connected");
        return second.value().Token;
    }

    // stroke and kind stamp commands with the current epoch, so they stay valid after a clear has
    // started a new one.
    std::uint64_t epoch() { return session->View().Epoch; }
    Command stroke(Mark m) { return {.Kind = "stroke", .Epoch = epoch(), .Mark = std::move(m)}; }
    Command kind(std::string k) { return {.Kind = std::move(k), .Epoch = epoch()}; }
    // Returns a pointer into s; it is valid only while s lives and is not changed.
    const Member* member(const State& s, const std::string& id) {
        for (const auto& m : s.Members)
            if (m.ID == id) return &m;
        return nullptr;
    }

    // ManualClock moves only when a test advances it, which makes every expiry boundary exact.
    ManualClock clock;
    // Name padded with spaces and a mixed-case e-mail, so tests can see that the session trims and
    // lowercases them.
    Identity owner = makeIdentity("  Paola Presenta ", "Paola@Example.com");
    Identity anna = makeIdentity("Anna", "anna@example.com");
    Identity bruno = makeIdentity("Bruno", "bruno@example.com");
    std::shared_ptr<Session> session;
    std::vector<std::pair<TrustedMap, ColorMap>> trustCalls;
};

TEST_F(SessionTest, NewSessionRefusesBadSettings) {
    struct Case {
        const char* what;
        std::string name, email;
        Screen screen;
        std::vector<std::string> invited;
        const char* error;
    };
    // sixtyFour plus the presenter would make 65 people and is refused. sixtyThreePlusOwn holds 63
    // distinct addresses, the presenter's own in other case and a space-led repeat of person1; the
    // last two must not count, leaving 64 with the presenter.
    std::vector<std::string> sixtyFour, sixtyThreePlusOwn;
    for (int i = 0; i < 64; ++i) sixtyFour.push_back(email(i));
    sixtyThreePlusOwn.assign(sixtyFour.begin(), sixtyFour.begin() + 63);
    sixtyThreePlusOwn.push_back("PAOLA@example.com");
    sixtyThreePlusOwn.push_back(" person1@example.com");  // a repeat
    Screen tooWide = screen, empty = screen, largest = screen;
    // 16385 is one past 16384, the largest side the largest case shows accepted.
    tooWide.Width = 16385;
    empty.Height = 0;
    largest.Width = largest.Height = 16384;
    // Names of 80 characters pass and 81 fail; a name of only whitespace and DEL counts as blank.
    const Case cases[] = {
        {"bad e-mail", "Paola", "paola", screen, {}, "Inserisci un indirizzo email valido"},
        {"blank name", " \t\x7f", "paola@example.com", screen, {}, "Inserisci il tuo nome"},
        {"81 characters",
         std::string(81, 'p'),
         "paola@example.com",
         screen,
         {},
         "Inserisci il tuo nome"},
        {"80 characters", std::string(80, 'p'), "paola@example.com", screen, {}, nullptr},
        {"too wide", "Paola", "paola@example.com", tooWide, {}, "Schermo non supportato"},
        {"no height", "Paola", "paola@example.com", empty, {}, "Schermo non supportato"},
        {"largest screen", "Paola", "paola@example.com", largest, {}, nullptr},
        {"bad invitation",
         "Paola",
         "paola@example.com",
         screen,
         {"x@y", "nobody"},
         "Inserisci un indirizzo email valido"},
        {"64 invited", "Paola", "paola@example.com", screen, sixtyFour,
         "La beta supporta fino a 64 partecipanti, presentatore incluso"},
        {"own e-mail and repeats dropped", "Paola", "paola@example.com", screen, sixtyThreePlusOwn,
         nullptr},
    };
    for (const auto& c : cases) {
        Identity id = owner;
        id.Name = c.name;
        id.Email = c.email;
        // The callback is null: nothing here is approved, so nothing would call it.
        auto s = NewSession(id, {}, {}, c.screen, c.invited, nullptr, clock);
        if (c.error)
            EXPECT_THAT(s, ErrorIs(c.error)) << c.what;
        else
            EXPECT_TRUE(s.has_value()) << c.what << ": " << s.error().text();
    }
}

TEST_F(SessionTest, StartsWithThePresenterAlone) {
    State s = session->View();
    EXPECT_EQ(s.ID.size(), 32u);
    EXPECT_EQ(s.Revision, 1u);
    EXPECT_EQ(s.InkRevision, 1u);
    EXPECT_EQ(s.Epoch, 1u);
    EXPECT_EQ(s.Screen, screen);
    EXPECT_EQ(s.HostID, owner.ID());
    ASSERT_EQ(s.Members.size(), 1u);
    // The expected values show the trimmed name and lowercased e-mail from the fixture; the
    // presenter takes colour 0.
    EXPECT_EQ(s.Members[0], (Member{.ID = owner.ID(),
                                    .Name = "Paola Presenta",
                                    .Email = "paola@example.com",
                                    .Color = ColorFor(0),
                                    .Host = true,
                                    .Online = true,
                                    .CanDraw = true}));
    EXPECT_TRUE(s.Marks.empty());
    EXPECT_FALSE(s.Closed);
    EXPECT_EQ(s.ClearReason, "");
    EXPECT_EQ(session->owner().Email, "paola@example.com");
}

TEST_F(SessionTest, DeviceWaitsForApprovalThenConnects) {
    auto reply = join(anna).value();
    // The code shown to the presenter is the first 12 characters of the device ID.
    EXPECT_EQ(reply, (JoinReply{.Status = "pending",
                                .ID = anna.ID(),
                                .Code = anna.ID().substr(0, 12),
                                .Message = std::string(pendingMessage)}));
    // Created comes from the clock at the first join; the repeat 1.5 s later moves it to created +
    // 1500.
    const auto created = clock.unixMillis();
    auto waiting = session->Pending();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0], (Pending{.ID = anna.ID(),
                                   .Name = "Anna",
                                   .Email = "anna@example.com",
                                   .Code = anna.ID().substr(0, 12),
                                   .Created = created}));

    // Repeating the request refreshes it; another name is refused.
    clock.advance(1500ms);
    EXPECT_EQ(join(anna).value().Status, "pending");
    EXPECT_EQ(session->Pending().at(0).Created, created + 1500);
    // Same device under a different name: refused, and the pending entry keeps its first name.
    Identity renamed = anna;
    renamed.Name = "Anna B.";
    EXPECT_THAT(join(renamed), ErrorIs("Accesso non autorizzato"));
    EXPECT_EQ(session->Pending().at(0).Name, "Anna");

    const auto revision = session->View().Revision;
    // Approval removes the request, raises the revision by one and calls back with the trusted
    // device and the colours of both the presenter and Anna.
    ASSERT_THAT(session->Approve(anna.ID(), true), Succeeds());
    EXPECT_TRUE(session->Pending().empty());
    ASSERT_EQ(trustCalls.size(), 1u);
    EXPECT_EQ(trustCalls[0].first, (TrustedMap{{"anna@example.com", anna.ID()}}));
    EXPECT_EQ(trustCalls[0].second,
              (ColorMap{{"anna@example.com", ColorFor(1)}, {"paola@example.com", ColorFor(0)}}));
    EXPECT_EQ(session->View().Revision, revision + 1);

    // Once approved, each join returns the same 32-character token until the member leaves.
    auto connected = join(anna).value();
    EXPECT_EQ(connected.Status, "connected");
    EXPECT_EQ(connected.Token.size(), 32u);
    EXPECT_EQ(connected.Message, "");
    EXPECT_EQ(join(anna).value().Token, connected.Token);
    EXPECT_EQ(session->Authenticate(connected.Token).value(), anna.ID());

    State s = session->View();
    ASSERT_EQ(s.Members.size(), 2u);
    // Host is left at its default, so Anna is not host; she takes colour 1, next after the
    // presenter's 0.
    EXPECT_EQ(s.Members[1], (Member{.ID = anna.ID(),
                                    .Name = "Anna",
                                    .Email = "anna@example.com",
                                    .Color = ColorFor(1),
                                    .Online = true,
                                    .CanDraw = true}));

    // After leaving, the device is still approved and gets a new token.
    session->Leave(anna.ID());
    // Leave invalidates the token at once; the next join connects without a new approval and
    // issues a different token.
    EXPECT_THAT(session->Authenticate(connected.Token), ErrorIs("Accesso non autorizzato"));
    auto again = join(anna).value();
    EXPECT_EQ(again.Status, "connected");
    EXPECT_NE(again.Token, connected.Token);
}

// All four refusals share one message and leave nothing pending.
TEST_F(SessionTest, JoinRefusals) {
    Identity stranger = makeIdentity("Sara", "sara@example.com");
    EXPECT_THAT(join(stranger), ErrorIs("Accesso non autorizzato"));
    // The presenter's own device is refused under another name and also under an invited e-mail.
    Identity self = owner;
    self.Name = "Paola";
    self.Email = "paola@example.com";
    EXPECT_THAT(join(self), ErrorIs("Accesso non autorizzato"));
    // The presenter's device under an invited e-mail is still the presenter.
    self.Email = "anna@example.com";
    EXPECT_THAT(join(self), ErrorIs("Accesso non autorizzato"));
    // A request built for Anna and renamed afterwards no longer matches and is refused.
    JoinRequest forged = anna.JoinRequest(clock).value();
    forged.Name = "Mallory";
    EXPECT_THAT(session->Join(forged), ErrorIs("Accesso non autorizzato"));
    EXPECT_TRUE(session->Pending().empty());
}

TEST_F(SessionTest, NonceIsUsableOnceAndRememberedFor180Seconds) {
    const JoinRequest request = anna.JoinRequest(clock).value();
    EXPECT_THAT(session->Join(request), Succeeds());
    clock.advance(100s);
    // Replaying the very same request is refused even 100 s later, still inside the 180 s memory.
    EXPECT_THAT(session->Join(request), ErrorIs("Richiesta già utilizzata"));

    // Fill the memory: the 8194th request within 180 s is refused.
    for (int i = 0; i < 8192; ++i) ASSERT_THAT(join(anna), Succeeds()) << i;
    // The first request plus these 8192 make 8193 remembered nonces; the next is refused with a
    // rate message rather than as a replay.
    EXPECT_THAT(join(anna), ErrorIs("Troppe richieste; riprova tra poco"));
    // The first request is forgotten 180 s after it was seen, which makes
    // room for one more; the others (seen 100 s later) are still remembered.
    clock.advance(80s + 1ms);
    EXPECT_THAT(join(anna), Succeeds());
    EXPECT_THAT(join(anna), ErrorIs("Troppe richieste; riprova tra poco"));
    // At 280.001 s the 8192 requests seen at 100 s have also passed 180 s, so joins work again.
    clock.advance(100s);
    EXPECT_THAT(join(anna), Succeeds());
}

// A second device for the same e-mail waits as pending; its approval drops the first device from
// members and voids its token.
TEST_F(SessionTest, SecondDeviceReplacesTheFirst) {
    const std::string token = connect(anna);
    Identity annaLaptop = makeIdentity("Anna", "anna@example.com");
    EXPECT_EQ(join(annaLaptop).value().Status, "pending");
    ASSERT_THAT(session->Approve(annaLaptop.ID(), true), Succeeds());
    State s = session->View();
    EXPECT_EQ(member(s, anna.ID()), nullptr);
    EXPECT_THAT(session->Authenticate(token), ErrorIs("Accesso non autorizzato"));
    EXPECT_EQ(join(annaLaptop).value().Status, "connected");
    ASSERT_NE(member(session->View(), annaLaptop.ID()), nullptr);
    // The replaced device is no longer trusted and must ask again, while the trusted map now
    // points the e-mail at the laptop.
    EXPECT_EQ(join(anna).value().Status, "pending");
    EXPECT_EQ(session->Configuration().trusted.at("anna@example.com"), annaLaptop.ID());
    // The colour stays with the person.
    EXPECT_EQ(member(session->View(), annaLaptop.ID())->Color, ColorFor(1));
}

// A refusal keeps no pending entry and fires no trust callback, so a second decision finds
// nothing.
TEST_F(SessionTest, RefusedDeviceWaitsThirtyMinutes) {
    join(anna).value();
    ASSERT_THAT(session->Approve(anna.ID(), false), Succeeds());
    EXPECT_TRUE(session->Pending().empty());
    EXPECT_TRUE(trustCalls.empty());
    EXPECT_THAT(session->Approve(anna.ID(), false), ErrorIs("Richiesta non più presente"));
    EXPECT_THAT(join(anna), ErrorIs("Il presentatore ha rifiutato questo dispositivo"));
    // The ban lasts exactly 30 min: still refused at 30 min − 1 ms, allowed to ask again at 30
    // min.
    clock.advance(30min - 1ms);
    EXPECT_THAT(join(anna), ErrorIs("Il presentatore ha rifiutato questo dispositivo"));
    clock.advance(1ms);
    EXPECT_EQ(join(anna).value().Status, "pending");
}

// Pending entries live 180 s inclusive: still listed at exactly 180 s, gone 1 ms later.
TEST_F(SessionTest, PendingRequestsExpire) {
    join(anna).value();
    clock.advance(180s);
    EXPECT_EQ(session->Pending().size(), 1u);
    clock.advance(1ms);
    EXPECT_TRUE(session->Pending().empty());
    EXPECT_THAT(session->Approve(anna.ID(), true), ErrorIs("Richiesta non più presente"));
    // Expired without anybody looking: still gone for the presenter.
    join(bruno).value();
    clock.advance(181s);
    EXPECT_THAT(session->Approve(bruno.ID(), true), ErrorIs("Richiesta non più presente"));
}

// Remove takes Anna off the allowed people while her second device waits; approving it is then
// refused, the request goes, and no new callback fires.
TEST_F(SessionTest, ApprovalOfAnUninvitedEmailRemovesTheRequest) {
    connect(anna);
    Identity annaLaptop = makeIdentity("Anna", "anna@example.com");
    join(annaLaptop).value();
    ASSERT_THAT(session->Remove(anna.ID()), Succeeds());
    EXPECT_EQ(session->Pending().size(), 1u);
    EXPECT_THAT(session->Approve(annaLaptop.ID(), true), ErrorIs("Accesso non autorizzato"));
    EXPECT_TRUE(session->Pending().empty());
    EXPECT_THAT(join(annaLaptop), ErrorIs("Accesso non autorizzato"));
    EXPECT_TRUE(trustCalls.size() == 1u);  // only the first approval
}

// The list caps at 128 devices: a new device beyond that is refused, while a device already
// waiting may repeat its join without adding a 129th entry.
TEST_F(SessionTest, PendingListIsLimitedButWaitingDevicesMayRepeat) {
    std::vector<Identity> devices;
    for (int i = 0; i < 128; ++i) {
        devices.push_back(makeIdentity("Anna", "anna@example.com"));
        ASSERT_EQ(join(devices.back()).value().Status, "pending");
    }
    EXPECT_THAT(join(makeIdentity("Anna", "anna@example.com")),
                ErrorIs("Troppe richieste in attesa"));
    EXPECT_EQ(join(devices[5]).value().Status, "pending");
    auto list = session->Pending();
    EXPECT_EQ(list.size(), 128u);
}

// Sorted by e-mail, not by arrival: Bruno asked first yet is listed second.
TEST_F(SessionTest, PendingIsSortedByEmail) {
    join(bruno).value();
    join(anna).value();
    auto list = session->Pending();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Email, "anna@example.com");
    EXPECT_EQ(list[1].Email, "bruno@example.com");
}

// 63 invited plus the presenter: 62 connected people and one relay peer fill all 64 places,
// leaving person 62 approved but unable to connect.
TEST_F(SessionTest, SessionHoldsAtMost64Members) {
    std::vector<std::string> invited;
    for (int i = 0; i < 63; ++i) invited.push_back(email(i));
    start(invited);
    std::vector<Identity> people;
    for (int i = 0; i < 63; ++i) people.push_back(makeIdentity("P" + std::to_string(i), email(i)));
    for (int i = 0; i < 62; ++i) connect(people[static_cast<std::size_t>(i)]);
    ASSERT_THAT(session->registerTeamsPeer("teams-" + std::string(32, 'a'), "Ospite"), Succeeds());
    EXPECT_EQ(session->View().Members.size(), 64u);

    join(people[62]).value();
    ASSERT_THAT(session->Approve(people[62].ID(), true), Succeeds());
    // The request is kept so its nonce can be replayed once a place is free.
    const JoinRequest request = people[62].JoinRequest(clock).value();
    EXPECT_THAT(session->Join(request), ErrorIs("Sessione piena"));
    EXPECT_THAT(session->registerTeamsPeer("teams-" + std::string(32, 'b'), "Ospite"),
                ErrorIs("Sessione piena"));
    // The refused request's nonce is remembered all the same.
    session->Leave(people[0].ID());
    // The replay after a place freed is refused as used, so the nonce was recorded even though the
    // session was full; a fresh request then connects.
    EXPECT_THAT(session->Join(request), ErrorIs("Richiesta già utilizzata"));
    EXPECT_EQ(join(people[62]).value().Status, "connected");
    // Members: presenter first, the others by e-mail.
    State s = session->View();
    EXPECT_TRUE(s.Members[0].Host);
    // After the host, members compare by e-mail in plain string order.
    EXPECT_TRUE(std::is_sorted(s.Members.begin() + 1, s.Members.end(),
                               [](const Member& a, const Member& b) { return a.Email < b.Email; }));
}

// The offline timeout is strictly over 8 s: at exactly 8 s after her cursor Anna is still online.
TEST_F(SessionTest, SilentMembersGoOfflineAfterEightSeconds) {
    const std::string token = connect(anna);
    ASSERT_THAT(
        session->Submit(anna.ID(), {.Kind = "cursor", .Epoch = 1, .Cursor = Point{0.5, 0.5}}),
        Succeeds());
    clock.advance(8s);
    State s = session->View();
    EXPECT_TRUE(member(s, anna.ID())->Online);
    clock.advance(1ms);
    // The timeout is applied by View itself, which bumps the revision once and drops the cursor; a
    // second View does not bump it again.
    const auto before = s.Revision;
    s = session->View();
    EXPECT_EQ(s.Revision, before + 1);
    EXPECT_FALSE(member(s, anna.ID())->Online);
    EXPECT_FALSE(member(s, anna.ID())->Cursor.has_value());
    EXPECT_TRUE(member(s, owner.ID())->Online);  // the presenter never times out
    EXPECT_EQ(session->View().Revision, before + 1);

    // Authenticating with the token counts as activity: Anna is online again at one more revision.
    EXPECT_EQ(session->Authenticate(token).value(), anna.ID());
    s = session->View();
    EXPECT_TRUE(member(s, anna.ID())->Online);
    EXPECT_EQ(s.Revision, before + 2);
}

TEST_F(SessionTest, AuthenticateRefusesWrongTokens) {
    const std::string token = connect(anna);
    std::string wrong = token;
    // Changes the last character to another one whichever it was, leaving the length at 32.
    wrong[31] = wrong[31] == 'A' ? 'B' : 'A';
    for (const std::string& t : {std::string(), token.substr(0, 31), token + "A", wrong})
        EXPECT_THAT(session->Authenticate(t), ErrorIs("Accesso non autorizzato")) << t;
    // Meeting-relay peers and the presenter have no token to match.
    ASSERT_THAT(session->registerTeamsPeer("teams-" + std::string(32, 'a'), "Ospite"), Succeeds());
    EXPECT_THAT(session->Authenticate(std::string(32, '\0')), ErrorIs("Accesso non autorizzato"));
}

TEST_F(SessionTest, StrokesGrowInPlaceAndCarryTheAuthor) {
    connect(anna);
    Mark m = makeMark("anna-stroke-1", 2);
    // Author, author ID and creation time set by the client are replaced with the submitting
    // member's identity and colour and the session clock.
    m.AuthorID = owner.ID();
    m.Author = "Impostore";
    m.Created = 5;
    ASSERT_THAT(session->Submit(anna.ID(), stroke(m)), Succeeds());
    const auto created = clock.unixMillis();
    State s = session->View();
    ASSERT_EQ(s.Marks.size(), 1u);
    EXPECT_EQ(s.Marks[0].AuthorID, anna.ID());
    EXPECT_EQ(s.Marks[0].Author, "Anna");
    EXPECT_EQ(s.Marks[0].Email, "anna@example.com");
    EXPECT_EQ(s.Marks[0].Color, ColorFor(1));
    EXPECT_EQ(s.Marks[0].Created, created);

    // The host's stroke goes on top, so the later growth of Anna's stroke must keep index 0 and
    // its first Created.
    ASSERT_THAT(session->Submit(owner.ID(), stroke(makeMark("host-stroke-1"))), Succeeds());
    clock.advance(120ms);
    m = makeMark("anna-stroke-1", 40);
    m.Done = true;
    ASSERT_THAT(session->Submit(anna.ID(), stroke(m)), Succeeds());
    s = session->View();
    ASSERT_EQ(s.Marks.size(), 2u);
    EXPECT_EQ(s.Marks[0].ID, "anna-stroke-1");  // replaced where it was
    EXPECT_EQ(s.Marks[0].Points.size(), 40u);
    EXPECT_TRUE(s.Marks[0].Done);
    EXPECT_EQ(s.Marks[0].Created, created);

    // Reusing another member's mark ID cannot change that mark.
    EXPECT_THAT(session->Submit(anna.ID(), stroke(makeMark("host-stroke-1"))),
                ErrorIs("Accesso non autorizzato"));
    // Error kinds tell a plain refusal from Stale, which marks a command or mark from a past
    // epoch.
    auto missing = session->Submit(anna.ID(), kind("stroke"));
    ASSERT_THAT(missing, ErrorIs("Tratto mancante"));
    EXPECT_EQ(missing.error().kind(), ErrorKind::Refused);
    // The same default points are accepted for other marks, so only the ID "short" differs here.
    EXPECT_THAT(session->Submit(anna.ID(), stroke(makeMark("short"))),
                ErrorIs("Tratto non valido o troppo lungo"));
    // The command is of this epoch, its mark of another.
    auto staleMark = session->Submit(anna.ID(), stroke(makeMark("anna-stroke-2", 2, 7)));
    ASSERT_THAT(staleMark, ErrorIs("La vista è cambiata: il tratto precedente è stato scartato"));
    EXPECT_EQ(staleMark.error().kind(), ErrorKind::Stale);
    EXPECT_THAT(session->Submit(anna.ID(), kind("scribble")), ErrorIs("Comando sconosciuto"));
    EXPECT_THAT(session->Submit("nobody", kind("undo")), ErrorIs("Accesso non autorizzato"));
}

// Anna's undone mark sits on her redo stack while the host fills the view to 350.
TEST_F(SessionTest, ViewHoldsThe350thMarkButNotThe351st) {
    connect(anna);
    ASSERT_THAT(session->Submit(anna.ID(), stroke(makeMark("anna-stroke-1"))), Succeeds());
    ASSERT_THAT(session->Submit(anna.ID(), kind("undo")), Succeeds());
    // IDs are zero-padded, so the 124th is exactly "mark-00000123", which later grows in place.
    for (int i = 0; i < 350; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "mark-%08d", i);
        ASSERT_THAT(session->Submit(owner.ID(), stroke(makeMark(id))), Succeeds()) << i;
    }
    // The limit refuses only new marks; growing one already in the view still succeeds at the
    // limit.
    EXPECT_THAT(session->Submit(owner.ID(), stroke(makeMark("mark-overflow"))),
                ErrorIs("Limite di 350 segni raggiunto: salva una PNG e pulisci"));
    EXPECT_THAT(session->Submit(owner.ID(), stroke(makeMark("mark-00000123", 9))), Succeeds());
    State s = session->View();
    EXPECT_EQ(s.Marks.size(), 350u);
    EXPECT_EQ(s.Marks[123].Points.size(), 9u);
    // Redo does not go past the limit either.
    ASSERT_THAT(session->Submit(anna.ID(), kind("redo")), Succeeds());
    s = session->View();
    EXPECT_EQ(s.Marks.size(), 350u);
    EXPECT_TRUE(
        std::ranges::none_of(s.Marks, [&](const Mark& m) { return m.AuthorID == anna.ID(); }));
}

TEST_F(SessionTest, UndoAndRedoMoveTheSameMark) {
    connect(anna);
    ASSERT_THAT(session->Submit(anna.ID(), stroke(makeMark("anna-stroke-1"))), Succeeds());
    clock.advance(1s);
    ASSERT_THAT(session->Submit(anna.ID(), stroke(makeMark("anna-stroke-2"))), Succeeds());
    ASSERT_THAT(session->Submit(owner.ID(), stroke(makeMark("host-stroke-1"))), Succeeds());
    // A copy of Anna's second stroke, compared after redo.
    const Mark second = session->View().Marks[1];

    // Undo takes the member's own latest mark, here anna-stroke-2, and leaves the host's stroke in
    // place.
    ASSERT_THAT(session->Submit(anna.ID(), kind("undo")), Succeeds());
    State s = session->View();
    ASSERT_EQ(s.Marks.size(), 2u);
    EXPECT_EQ(s.Marks[0].ID, "anna-stroke-1");
    ASSERT_THAT(session->Submit(anna.ID(), kind("redo")), Succeeds());
    s = session->View();
    ASSERT_EQ(s.Marks.size(), 3u);
    // Redo puts the mark back on top, at index 2 and not where it was.
    EXPECT_EQ(s.Marks[2], second);  // same ID and Created, now on top

    // A new stroke empties the redo stack.
    ASSERT_THAT(session->Submit(anna.ID(), kind("undo")), Succeeds());
    ASSERT_THAT(session->Submit(anna.ID(), stroke(makeMark("anna-stroke-3"))), Succeeds());
    auto before = session->View();
    ASSERT_THAT(session->Submit(anna.ID(), kind("redo")), Succeeds());
    auto after = session->View();
    EXPECT_EQ(after.Marks, before.Marks);
    // Moving nothing still counts as a change of the ink.
    EXPECT_EQ(after.Revision, before.Revision + 1);
    EXPECT_EQ(after.InkRevision, before.InkRevision + 1);
    connect(bruno);
    before = session->View();
    // Bruno has no marks at all, yet his undo still bumps the ink revision.
    ASSERT_THAT(session->Submit(bruno.ID(), kind("undo")), Succeeds());
    after = session->View();
    EXPECT_EQ(after.Marks, before.Marks);
    EXPECT_EQ(after.InkRevision, before.InkRevision + 1);
}

// Deleting an unknown ID succeeds but changes no revision, unlike an undo or redo that moves
// nothing.
TEST_F(SessionTest, DeleteRemovesOnlyOwnMarks) {
    connect(anna);
    ASSERT_THAT(session->Submit(owner.ID(), stroke(makeMark("host-stroke-1"))), Succeeds());
    ASSERT_THAT(session->Submit(anna.ID(), stroke(makeMark("anna-stroke-1"))), Succeeds());
    auto before = session->View();
    Command del = kind("delete");
    del.ID = "no-such-mark";
    ASSERT_THAT(session->Submit(anna.ID(), del), Succeeds());
    auto after = session->View();
    EXPECT_EQ(after.Revision, before.Revision);
    EXPECT_EQ(after.InkRevision, before.InkRevision);
    del.ID = "host-stroke-1";
    // Deleting another member's mark is refused.
    EXPECT_THAT(session->Submit(anna.ID(), del), ErrorIs("Accesso non autorizzato"));
    del.ID = "anna-stroke-1";
    ASSERT_THAT(session->Submit(anna.ID(), del), Succeeds());
    after = session->View();
    ASSERT_EQ(after.Marks.size(), 1u);
    EXPECT_EQ(after.InkRevision, before.InkRevision + 1);
    // Deleted marks do not come back with redo.
    ASSERT_THAT(session->Submit(anna.ID(), kind("redo")), Succeeds());
    EXPECT_EQ(session->View().Marks.size(), 1u);
}

// The setup leaves Anna with a cursor, a frame and anna-stroke-2 on her redo stack, so the clear
// can be seen removing each.
TEST_F(SessionTest, PresenterClearStartsANewEpoch) {
    const std::string token = connect(anna);
    ASSERT_THAT(session->Submit(anna.ID(), stroke(makeMark("anna-stroke-1"))), Succeeds());
    ASSERT_THAT(session->Submit(anna.ID(), kind("undo")), Succeeds());
    ASSERT_THAT(session->Submit(anna.ID(), stroke(makeMark("anna-stroke-2"))), Succeeds());
    ASSERT_THAT(
        session->Submit(anna.ID(), {.Kind = "cursor", .Epoch = 1, .Cursor = Point{0.2, 0.2}}),
        Succeeds());
    ASSERT_TRUE(session->PublishFrame(Bytes{1, 2, 3}, 1, 7));
    ASSERT_THAT(session->Submit(anna.ID(), kind("undo")), Succeeds());
    auto before = session->View();

    // The presenter's clear empties marks, cursors, the latest frame and redo stacks, raises
    // epoch, revision and ink revision by one each, and records its reason.
    ASSERT_THAT(session->Submit(owner.ID(), kind("clear")), Succeeds());
    State s = session->View();
    EXPECT_EQ(s.Epoch, 2u);
    EXPECT_EQ(s.Revision, before.Revision + 1);
    EXPECT_EQ(s.InkRevision, before.InkRevision + 1);
    EXPECT_TRUE(s.Marks.empty());
    EXPECT_EQ(s.ClearReason, "Pulizia del presentatore");
    EXPECT_FALSE(member(s, anna.ID())->Cursor.has_value());
    Frame f = session->LatestFrame();
    EXPECT_EQ(f.JPEG, nullptr);
    EXPECT_EQ(f.Seq, 0u);
    // The redo stack went with the view.
    ASSERT_THAT(session->Submit(anna.ID(), kind("redo")), Succeeds());
    EXPECT_TRUE(session->View().Marks.empty());

    // Every kind of command from the old epoch is refused.
    for (const char* k : {"stroke", "delete", "undo", "redo", "clear", "cursor", "scribble"}) {
        Command old{.Kind = k,
                    .Epoch = 1,
                    .Mark = makeMark("anna-stroke-9", 2, 1),
                    .Cursor = Point{0.5, 0.5}};
        auto refused = session->Submit(anna.ID(), old);
        ASSERT_THAT(refused, ErrorIs("La vista è cambiata: il tratto precedente è stato scartato"))
            << k;
        EXPECT_EQ(refused.error().kind(), ErrorKind::Stale) << k;
    }
    // Clear called directly takes any reason and also starts a new epoch.
    session->Clear("Cambio di schermo");
    EXPECT_EQ(session->View().Epoch, 3u);
    EXPECT_EQ(session->View().ClearReason, "Cambio di schermo");
}

// A participant's clear keeps the epoch, removes only its own marks and empties its redo stack
// too.
TEST_F(SessionTest, ParticipantClearRemovesOnlyItsOwnMarks) {
    connect(anna);
    ASSERT_THAT(session->Submit(owner.ID(), stroke(makeMark("host-stroke-1"))), Succeeds());
    ASSERT_THAT(session->Submit(anna.ID(), stroke(makeMark("anna-stroke-1"))), Succeeds());
    ASSERT_THAT(session->Submit(owner.ID(), stroke(makeMark("host-stroke-2"))), Succeeds());
    ASSERT_THAT(session->Submit(anna.ID(), stroke(makeMark("anna-stroke-2"))), Succeeds());
    ASSERT_THAT(session->Submit(anna.ID(), kind("undo")), Succeeds());
    auto before = session->View();
    ASSERT_THAT(session->Submit(anna.ID(), kind("clear")), Succeeds());
    State s = session->View();
    EXPECT_EQ(s.Epoch, before.Epoch);
    EXPECT_EQ(s.InkRevision, before.InkRevision + 1);
    ASSERT_EQ(s.Marks.size(), 2u);
    EXPECT_EQ(s.Marks[0].ID, "host-stroke-1");
    EXPECT_EQ(s.Marks[1].ID, "host-stroke-2");
    ASSERT_THAT(session->Submit(anna.ID(), kind("redo")), Succeeds());
    EXPECT_EQ(session->View().Marks.size(), 2u);
}

// With drawing suspended only cursor commands pass; every ink command, even deleting her own mark,
// gets one message.
TEST_F(SessionTest, SuspendedMemberMayOnlyPoint) {
    connect(anna);
    ASSERT_THAT(session->Submit(anna.ID(), stroke(makeMark("anna-stroke-1"))), Succeeds());
    ASSERT_THAT(session->Permission(anna.ID(), false), Succeeds());
    EXPECT_FALSE(member(session->View(), anna.ID())->CanDraw);
    EXPECT_THAT(session->Submit(anna.ID(), {.Kind = "cursor", .Epoch = 1, .Cursor = Point{1, 1}}),
                Succeeds());
    Command del = kind("delete");
    del.ID = "anna-stroke-1";
    for (const Command& c :
         {stroke(makeMark("anna-stroke-2")), kind("undo"), kind("redo"), del, kind("clear")})
        EXPECT_THAT(session->Submit(anna.ID(), c),
                    ErrorIs("Il presentatore ha sospeso la scrittura"))
            << c.Kind;
    ASSERT_THAT(session->Permission(anna.ID(), true), Succeeds());
    EXPECT_THAT(session->Submit(anna.ID(), del), Succeeds());

    // The presenter's own permission cannot be changed, and unknown IDs are refused.
    EXPECT_THAT(session->Permission(owner.ID(), false), ErrorIs("Accesso non autorizzato"));
    EXPECT_THAT(session->Permission("nobody", false), ErrorIs("Accesso non autorizzato"));
}

// Coordinates must lie in [0, 1] and not be NaN; the bounds 0 and 1 themselves are accepted.
TEST_F(SessionTest, CursorIsCheckedAndRemovable) {
    connect(anna);
    for (Point p : {Point{1.0001, 0.5}, Point{0.5, -0.0001},
                    Point{std::numeric_limits<double>::quiet_NaN(), 0}})
        EXPECT_THAT(session->Submit(anna.ID(), {.Kind = "cursor", .Epoch = 1, .Cursor = p}),
                    ErrorIs("Cursore non valido"));
    ASSERT_THAT(session->Submit(anna.ID(), {.Kind = "cursor", .Epoch = 1, .Cursor = Point{0, 1}}),
                Succeeds());
    EXPECT_EQ(member(session->View(), anna.ID())->Cursor, (Point{0, 1}));
    const auto revision = session->View().Revision;
    // A cursor command with no point removes the cursor, which raises the revision but not the ink
    // revision.
    ASSERT_THAT(session->Submit(anna.ID(), kind("cursor")), Succeeds());
    State s = session->View();
    EXPECT_FALSE(member(s, anna.ID())->Cursor.has_value());
    EXPECT_EQ(s.Revision, revision + 1);
    EXPECT_EQ(s.InkRevision, 1u);
}

// Every refused call, and Leave of the presenter or an unknown ID, must leave View and the trusted
// map exactly as before.
TEST_F(SessionTest, RefusalsChangeNothing) {
    connect(anna);
    ASSERT_THAT(session->Submit(owner.ID(), stroke(makeMark("host-stroke-1"))), Succeeds());
    ASSERT_THAT(session->Submit(anna.ID(), stroke(makeMark("anna-stroke-1"))), Succeeds());
    const State before = session->View();
    const auto config = session->Configuration();
    Command badCursor{.Kind = "cursor", .Epoch = 1, .Cursor = Point{2, 2}};
    Command otherDelete = kind("delete");
    otherDelete.ID = "host-stroke-1";
    Mark invalid = makeMark("anna-stroke-2");
    invalid.Tool = "laser";
    EXPECT_FALSE(session->Submit(anna.ID(), badCursor).has_value());
    EXPECT_FALSE(session->Submit(anna.ID(), otherDelete).has_value());
    EXPECT_FALSE(session->Submit(anna.ID(), stroke(invalid)).has_value());
    EXPECT_FALSE(session->Submit(anna.ID(), stroke(makeMark("host-stroke-1"))).has_value());
    EXPECT_FALSE(session->Submit(anna.ID(), kind("scribble")).has_value());
    EXPECT_FALSE(session->Permission(owner.ID(), false).has_value());
    EXPECT_FALSE(session->Remove("nobody").has_value());
    EXPECT_FALSE(
        session->SetAllowed(std::vector<std::string>{"anna@example.com", "bad"}).has_value());
    EXPECT_FALSE(session->registerTeamsPeer("teams-short", "Ospite").has_value());
    // The frame names epoch 2 while the session is at 1, so it is refused.
    EXPECT_FALSE(session->PublishFrame(Bytes(10), 2, 1));
    session->Leave(owner.ID());
    session->Leave("nobody");
    EXPECT_EQ(session->View(), before);
    EXPECT_EQ(session->Configuration().trusted, config.trusted);
}

TEST_F(SessionTest, FramesAreLimitedAndShared) {
    // The limit written out: a change of the constant must fail here.
    Bytes big(3'145'728, 0xAB);
    clock.advance(5ms);
    ASSERT_TRUE(session->PublishFrame(big, 1, 42));
    Frame f = session->LatestFrame();
    ASSERT_NE(f.JPEG, nullptr);
    EXPECT_EQ(*f.JPEG, big);
    EXPECT_EQ(f.Epoch, 1u);
    EXPECT_EQ(f.Seq, 42u);
    EXPECT_EQ(f.Captured, clock.unixMillis());
    // Two calls return the same pointer, so LatestFrame shares the stored buffer.
    EXPECT_EQ(session->LatestFrame().JPEG, f.JPEG);  // handed out without copying

    big.push_back(0);
    EXPECT_FALSE(session->PublishFrame(big, 1, 43));
    // Epoch 0 is refused as well, and refused frames leave the last sequence at 42.
    EXPECT_FALSE(session->PublishFrame(Bytes{1}, 0, 43));
    EXPECT_EQ(session->LatestFrame().Seq, 42u);
    // A replaced frame stays intact for whoever still holds it.
    ASSERT_TRUE(session->PublishFrame(Bytes{9}, 1, 44));
    // Publishing a new frame leaves the buffer f still holds unchanged.
    EXPECT_EQ(f.JPEG->size(), 3'145'728u);
    EXPECT_EQ(session->LatestFrame().Seq, 44u);
}

TEST_F(SessionTest, ColoursFollowPeopleAcrossSessions) {
    // Anna's stored colour is unique: she keeps it. Bruno's is also stored
    // for Carla: he gets a new one. Carla has none: the first free one.
    ColorMap stored = {{"anna@example.com", ColorFor(5)},
                       {"bruno@example.com", ColorFor(1)},
                       {"zeno@example.com", ColorFor(1)},
                       {"old@example.com", ColorFor(0)}};
    start({"anna@example.com", "bruno@example.com", "carla@example.com"}, {}, stored);
    Identity carla = makeIdentity("Carla", "carla@example.com");
    connect(anna);
    connect(bruno);
    connect(carla);
    State s = session->View();
    // The presenter had no colour: 0 and 1 are taken, 2 is free.
    EXPECT_EQ(member(s, owner.ID())->Color, ColorFor(2));
    EXPECT_EQ(member(s, anna.ID())->Color, ColorFor(5));
    // Free colours skip every stored one and go out in arrival order: presenter 2, Bruno 3, Carla
    // 4, while Anna keeps 5.
    EXPECT_EQ(member(s, bruno.ID())->Color, ColorFor(3));
    EXPECT_EQ(member(s, carla.ID())->Color, ColorFor(4));
    auto colors = session->Configuration().colors;
    // The saved map keeps entries for absent people and takes Bruno's new colour; the last
    // callback carries the same map.
    EXPECT_EQ(colors.at("old@example.com"), ColorFor(0));
    EXPECT_EQ(colors.at("bruno@example.com"), ColorFor(3));
    EXPECT_EQ(trustCalls.back().second, colors);
}

// The carried-over trusted map lets Anna's device connect without waiting.
TEST_F(SessionTest, ApprovedDevicesCarryOverToTheNextSession) {
    start({"anna@example.com"}, {{"anna@example.com", anna.ID()}}, {});
    EXPECT_EQ(join(anna).value().Status, "connected");
    // A device approved for another e-mail is refused as soon as it is a member.
    Identity annaAsBruno = anna;
    annaAsBruno.Email = "bruno@example.com";
    ASSERT_THAT(
        session->SetAllowed(std::vector<std::string>{"anna@example.com", "bruno@example.com"}),
        Succeeds());
    // Once Bruno is allowed, Anna's device under his e-mail is refused, since it is trusted only
    // for hers.
    EXPECT_THAT(join(annaAsBruno), ErrorIs("Accesso non autorizzato"));
}

TEST_F(SessionTest, SetAllowedDropsPeopleNoLongerInvited) {
    connect(anna);
    connect(bruno);
    Identity carla = makeIdentity("Carla", "carla@example.com");
    join(carla).value();
    const auto revision = session->View().Revision;

    std::vector<std::string> tooMany;
    for (int i = 0; i < 64; ++i) tooMany.push_back(email(i));
    // The cap counts colleagues without the presenter: 64 addresses are one too many.
    EXPECT_THAT(session->SetAllowed(tooMany), ErrorIs("Massimo 63 colleghi nella beta"));
    tooMany.resize(62);
    tooMany.push_back("anna@example.com");
    // 62 addresses plus Anna make 63 colleagues, accepted because the presenter's own address is
    // ignored.
    tooMany.push_back("PAOLA@example.com");  // the presenter's own does not count
    EXPECT_THAT(session->SetAllowed(tooMany), Succeeds());
    // Addresses are trimmed and lowercased before matching, so Anna stays. Bruno and Carla's
    // request were already dropped by the previous call, which listed neither of them.
    ASSERT_THAT(
        session->SetAllowed(std::vector<std::string>{"  ANNA@example.com", "dario@example.com"}),
        Succeeds());

    State s = session->View();
    EXPECT_EQ(s.Revision, revision + 2);
    ASSERT_EQ(s.Members.size(), 2u);
    EXPECT_NE(member(s, anna.ID()), nullptr);
    EXPECT_TRUE(session->Pending().empty());
    EXPECT_EQ(session->Configuration().trusted, (TrustedMap{{"anna@example.com", anna.ID()}}));
    EXPECT_THAT(join(bruno), ErrorIs("Accesso non autorizzato"));
}

// Remove refuses the presenter and unknown IDs; the removed person loses her invitation, so
// joining again needs a new invitation and then a new approval.
TEST_F(SessionTest, RemovedPersonNeedsANewInvitationAndApproval) {
    connect(anna);
    EXPECT_THAT(session->Remove(owner.ID()), ErrorIs("Accesso non autorizzato"));
    EXPECT_THAT(session->Remove("nobody"), ErrorIs("Accesso non autorizzato"));
    ASSERT_THAT(session->Remove(anna.ID()), Succeeds());
    EXPECT_EQ(member(session->View(), anna.ID()), nullptr);
    EXPECT_THAT(join(anna), ErrorIs("Accesso non autorizzato"));
    ASSERT_THAT(session->SetAllowed(std::vector<std::string>{"anna@example.com"}), Succeeds());
    EXPECT_EQ(join(anna).value().Status, "pending");
}

// Relay IDs are "teams-" plus exactly 32 characters; names must be 1 to 80 characters, with no
// leading space or control character.
TEST_F(SessionTest, MeetingRelayPeers) {
    const std::string id = "teams-" + std::string(32, 'x');
    struct Case {
        std::string id, name;
    };
    for (const auto& c :
         {Case{"teams-" + std::string(31, 'x'), "Ospite"},
          Case{"teams-" + std::string(33, 'x'), "Ospite"},
          Case{"temas-" + std::string(32, 'x'), "Ospite"}, Case{id, ""}, Case{id, " Ospite"},
          Case{id, "Os\x01pite"}, Case{id, std::string(81, 'o')}}) {
        EXPECT_THAT(session->registerTeamsPeer(c.id, c.name), ErrorIs("Accesso non autorizzato"))
            << c.id << c.name;
    }
    const auto revision = session->View().Revision;
    ASSERT_THAT(session->registerTeamsPeer(id, std::string(80, 'o')), Succeeds());
    State s = session->View();
    EXPECT_EQ(s.Revision, revision + 2);  // added, then online
    const Member* peer = member(s, id);
    ASSERT_NE(peer, nullptr);
    // The e-mail is built from the peer ID under a .invalid domain, a reserved name that no real
    // address uses.
    EXPECT_EQ(peer->Email, id + "@relay.scribolta.invalid");
    EXPECT_TRUE(peer->Email.ends_with(".invalid"));
    // As the first member after the presenter, the peer takes colour 1.
    EXPECT_EQ(peer->Color, ColorFor(1));
    EXPECT_TRUE(peer->CanDraw && peer->Online && !peer->Host);
    EXPECT_THAT(session->Submit(id, stroke(makeMark("teams-stroke-1"))), Succeeds());

    // Silent, then heard from again.
    clock.advance(9s);
    EXPECT_FALSE(member(session->View(), id)->Online);
    // Registering again, even under another name, brings the peer back online.
    ASSERT_THAT(session->registerTeamsPeer(id, "Altro nome"), Succeeds());
    EXPECT_TRUE(member(session->View(), id)->Online);

    // Removed peers stay out for 12 hours.
    ASSERT_THAT(session->Remove(id), Succeeds());
    EXPECT_THAT(session->registerTeamsPeer(id, "Ospite"), ErrorIs("Accesso non autorizzato"));
    // Still refused at 12 h − 1 ms, accepted at exactly 12 h.
    clock.advance(12h - 1ms);
    EXPECT_THAT(session->registerTeamsPeer(id, "Ospite"), ErrorIs("Accesso non autorizzato"));
    clock.advance(1ms);
    EXPECT_THAT(session->registerTeamsPeer(id, "Ospite"), Succeeds());
}

// Close empties members, marks, pending requests and the frame in a single revision, and every
// later call is refused.
TEST_F(SessionTest, ClosedSessionRefusesEverything) {
    const std::string token = connect(anna);
    ASSERT_THAT(session->Submit(anna.ID(), stroke(makeMark("anna-stroke-1"))), Succeeds());
    ASSERT_TRUE(session->PublishFrame(Bytes{1}, 1, 1));
    join(bruno).value();
    const auto revision = session->View().Revision;
    session->Close();
    State s = session->View();
    EXPECT_TRUE(s.Closed);
    EXPECT_EQ(s.Revision, revision + 1);
    EXPECT_TRUE(s.Members.empty());
    EXPECT_TRUE(s.Marks.empty());
    EXPECT_TRUE(session->Pending().empty());
    EXPECT_EQ(session->LatestFrame().JPEG, nullptr);
    EXPECT_THAT(join(anna), ErrorIs("Accesso non autorizzato"));
    EXPECT_THAT(session->Authenticate(token), ErrorIs("Accesso non autorizzato"));
    EXPECT_THAT(session->Submit(owner.ID(), kind("clear")), ErrorIs("Accesso non autorizzato"));
    EXPECT_THAT(session->registerTeamsPeer("teams-" + std::string(32, 'a'), "Ospite"),
                ErrorIs("Accesso non autorizzato"));
    EXPECT_FALSE(session->PublishFrame(Bytes{1}, 1, 2));
    // Clear on a closed session is ignored: the epoch stays at 1.
    session->Clear("x");
    EXPECT_EQ(session->View().Epoch, 1u);
}

// Changing the returned copy, down to a mark's points, must not reach the session.
TEST_F(SessionTest, ViewHandsOutIndependentCopies) {
    ASSERT_THAT(session->Submit(owner.ID(), stroke(makeMark("host-stroke-1", 3))), Succeeds());
    State s = session->View();
    s.Marks[0].Author = "changed";
    s.Marks[0].Points = PointList{};
    s.Members[0].Name = "changed";
    State again = session->View();
    EXPECT_EQ(again.Marks[0].Author, "Paola Presenta");
    EXPECT_EQ(again.Marks[0].Points.size(), 3u);
    EXPECT_EQ(again.Members[0].Name, "Paola Presenta");
    // Configuration also returns a copy.
    auto config = session->Configuration();
    config.colors.clear();
    EXPECT_FALSE(session->Configuration().colors.empty());
}

TEST_F(SessionTest, ApproveCallsBackWithoutHoldingTheLock) {
    // The callback uses the session itself; with the lock still held this
    // would never return.
    bool called = false;
    // Replaces the fixture's session; the callback reads the session through the captured pointer,
    // so Approve has to release its lock before calling back.
    session = NewSession(
                  owner, {}, {}, screen, std::vector<std::string>{"anna@example.com"},
                  [&](TrustedMap, ColorMap) {
                      called = true;
                      // By the time the callback runs, the trusted map already holds Anna.
                      EXPECT_EQ(session->Configuration().trusted.size(), 1u);
                  },
                  clock)
                  .value();
    join(anna).value();
    ASSERT_THAT(session->Approve(anna.ID(), true), Succeeds());
    EXPECT_TRUE(called);
}

}  // namespace
}  // namespace scribolta::collab
