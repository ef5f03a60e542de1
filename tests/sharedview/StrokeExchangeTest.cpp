/*
 * Drives DesktopSharedView as the host of a collab session, with fake platform ports and a
 * recording desk. The presenter's strokes go through betaStartStroke, betaProgressStroke and
 * betaCommitStroke into session marks, and betaApply draws the session's marks back onto the
 * desk's drawing. Captures, avatars and hover tips go through the fakes. One ManualClock, shared
 * by the session and the view, makes the send throttle and the hover delays exact.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "collab/Fixtures.h"
#include "collab/Session.h"
#include "image/Jpeg.h"
#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakePlatform.h"
#include "platform/fake/FakeSharedView.h"
#include "sharedview/DesktopSharedView.h"
#include "support/Matchers.h"

namespace scribolta::sharedview {
namespace {

using collab::testing::makeIdentity;
using scribolta::testing::Succeeds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Makes a visible pose at the given offset.
std::shared_ptr<ink::inkAnchor> visiblePose(ink::Point offset) {
    auto pose = std::make_shared<ink::inkAnchor>();
    pose->offset = offset;
    pose->visible = true;
    return pose;
}

// Makes a one-point stroke whose colour the host colour must replace.
ink::Stroke strokeAt(ink::Point at, ink::Tool tool) {
    ink::Stroke s;
    s.Tool = tool;
    s.Color = {1, 2, 3};
    s.Width = 8;
    s.Points = {at};
    return s;
}

// The overlay as the shell lends it: a drawing over two monitors, the stroke
// in progress, and a record of what the shared view asked of it.
struct OverlayDesk : SharedDesk {
    // The drawing covers both monitors, 3200 by 1000, so shared strokes land at x 1920 and beyond.
    OverlayDesk() { drawing.Resize(3200, 1000); }
    void selectTool(ink::Tool) override {}
    void toggleNotebook() override {}
    void applyLook(Look) override {}
    ink::Drawing* overlayDrawing() override { return &drawing; }
    const ink::Stroke* strokeInProgress() const override { return current ? &*current : nullptr; }
    void dropStrokeInProgress() override {
        current.reset();
        ++drops;
    }
    // Content under every stroke, when `follow` is on, at the pose's offset.
    void attachScreenStroke(ink::Stroke& s) override {
        // Following is off by default, so strokes stay in overlay pixels unless a test turns it
        // on.
        if (!follow) return;
        s.anchor = pose;
        for (auto& p : s.Points) p = {p.X - pose->offset.X, p.Y - pose->offset.Y};
    }
    void showStatus(std::string_view text) override { statuses.emplace_back(text); }
    void redrawOverlay() override { ++redraws; }
    void hostingStarted() override { ++starts; }
    void hostingStopped() override { ++stops; }
    bool screenSaveRunning() const override { return saving; }
    void setScreenSaveRunning(bool on) override { saving = on; }

    ink::Drawing drawing;
    std::optional<ink::Stroke> current;
    bool follow = false;
    std::shared_ptr<ink::inkAnchor> pose = visiblePose({5, 7});
    std::vector<std::string> statuses;
    int drops = 0, redraws = 0, starts = 0, stops = 0;
    bool saving = false;
};

// The second monitor is shared; the overlay spans both.
const collab::Screen sharedScreen{
    .ID = "2", .Name = "Schermo 2", .Left = 1920, .Top = 0, .Width = 1280, .Height = 1000};

class StrokeExchangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The allowed list holds the guest's email, so Bruno may join. The session reads time from
        // the shared clock.
        session = collab::NewSession(owner, {}, {}, sharedScreen, allowed, nullptr, clock).value();
        // The desk is lent before any hosting starts.
        view.attachDesk(desk);
    }

    // follow decides whether finished marks are bound to the content under them.
    void host(bool follow = false) { view.betaHostStarted(session, sharedScreen, follow); }

    // A colleague joins, is approved and submits marks as a member.
    std::string colleague() {
        // Joining, being approved and joining again is what makes Bruno a member; the second join
        // reports connected.
        auto first = session->Join(guest.JoinRequest(clock).value());
        EXPECT_THAT(first, Succeeds());
        EXPECT_THAT(session->Approve(guest.ID(), true), Succeeds());
        EXPECT_EQ(session->Join(guest.JoinRequest(clock).value()).value().Status, "connected");
        return guest.ID();
    }

    // Presses at the first point, moves through the others, releases.
    bool draw(std::vector<ink::Point> points, ink::Tool tool = ink::Tool::Marker) {
        press(points.front(), tool);
        for (std::size_t i = 1; i < points.size(); ++i) move(points[i]);
        return release();
    }
    void press(ink::Point at, ink::Tool tool = ink::Tool::Marker) {
        // The stroke is attached to content before the view hears of it. The view then gives it an
        // ID and a colour.
        desk.current = strokeAt(at, tool);
        desk.attachScreenStroke(*desk.current);
        view.betaStartStroke(*desk.current);
    }
    void move(ink::Point at) {
        // Each move comes 40 ms after the last, and the 120 ms send throttle counts against that.
        clock.advance(std::chrono::milliseconds(40));
        // Anchored strokes hold points relative to the pose, so new points are shifted the same
        // way attachScreenStroke shifts.
        if (desk.current->anchor) at = {at.X - desk.pose->offset.X, at.Y - desk.pose->offset.Y};
        desk.current->Points.push_back(at);
        view.betaProgressStroke(*desk.current);
    }
    bool release() {
        // The stroke leaves the desk before the commit, so it is no longer in progress when the
        // view sees it.
        ink::Stroke done = std::move(*desk.current);
        desk.current.reset();
        return view.betaCommitStroke(done);
    }

    std::vector<std::string> markIDs() {
        std::vector<std::string> ids;
        for (const auto& m : session->View().Marks) ids.push_back(m.ID);
        return ids;
    }

    ManualClock clock;
    collab::Identity owner = makeIdentity("Anna Bianchi", "anna@example.com");
    collab::Identity guest = makeIdentity("Bruno Verdi", "bruno@example.com");
    std::vector<std::string> allowed{"bruno@example.com"};
    std::shared_ptr<collab::Session> session;
    platform::fake::FakeUiLoop loop;
    platform::fake::FakeScreens screens;
    platform::fake::FakeShell shell;
    platform::fake::FakeScreenGrabber grabber;
    platform::fake::FakeSaveDialog dialog;
    platform::fake::FakeAvatarStrip avatars;
    platform::fake::FakeHoverTip hover;
    OverlayDesk desk;
    // view is declared last, so the fakes, clock and desk it points to are built before it and
    // outlive it.
    DesktopSharedView view{loop, screens, shell,
                           BetaPorts{.grabber = &grabber,
                                     .dialog = &dialog,
                                     .avatars = &avatars,
                                     .hover = &hover,
                                     .clock = &clock}};
};

TEST_F(StrokeExchangeTest, WithoutASessionTheDesktopKeepsItsInk) {
    desk.current = strokeAt({2000, 10}, ink::Tool::Chalk);
    view.betaStartStroke(*desk.current);
    // Without hosting, a stroke gets no ID, the commit reports it was not taken, and Undo has
    // nothing to act on.
    EXPECT_TRUE(desk.current->CollabID.empty());
    EXPECT_FALSE(release());
    EXPECT_FALSE(view.betaCommand(BetaCommand::Undo));
    EXPECT_EQ(view.role(), Role::None);
}

TEST_F(StrokeExchangeTest, ThePresentersStrokeGrowsInTheSessionAndEndsAsItsOwnColouredMark) {
    host();
    EXPECT_EQ(view.role(), Role::Hosting);
    EXPECT_EQ(desk.starts, 1);
    // The host's colour is the first member's session colour read through betaColor. Pressing
    // replaces the stroke's own (1, 2, 3) with it.
    const ink::InkColor hostColour = betaColor(session->View().Members.at(0).Color);
    press({2000, 100});
    EXPECT_EQ(desk.current->Color, hostColour);
    const std::string id = desk.current->CollabID;
    ASSERT_FALSE(id.empty());

    // Sends go out at most every 120 ms: the first move sends, the next
    // two (40 and 80 ms later) do not, the fourth (120 ms later) does.
    move({2010, 110});
    ASSERT_THAT(markIDs(), ElementsAre(id));
    EXPECT_FALSE(session->View().Marks[0].Done);
    EXPECT_EQ(session->View().Marks[0].Points.size(), 2u);
    move({2020, 120});
    move({2030, 130});
    EXPECT_EQ(session->View().Marks[0].Points.size(), 2u);
    move({2040, 140});
    // The fourth move sends the whole stroke so far, all five points, not only those added since
    // the last send.
    EXPECT_EQ(session->View().Marks[0].Points.size(), 5u);

    // The commit marks the session mark Done with all five points. The overlay shows the stroke
    // only as that mark drawn back: one stroke, the same ID, the host colour and rendered pixels.
    EXPECT_TRUE(release());
    const auto marks = session->View().Marks;
    ASSERT_THAT(markIDs(), ElementsAre(id));
    EXPECT_TRUE(marks[0].Done);
    EXPECT_EQ(marks[0].Points.size(), 5u);
    ASSERT_EQ(desk.drawing.Strokes.size(), 1u);
    const ink::Stroke& shown = desk.drawing.Strokes[0];
    EXPECT_EQ(shown.CollabID, id);
    EXPECT_EQ(shown.Color, hostColour);
    EXPECT_NEAR(shown.Points[0].X, 2000, 1e-9);
    EXPECT_NE(std::ranges::count_if(desk.drawing.Pixels, [](auto p) { return p != 0; }), 0);
    // hostDrewMark tells the host's own marks apart from colleagues' marks.
    EXPECT_TRUE(view.hostDrewMark(id));
    EXPECT_THAT(desk.statuses, IsEmpty());
}

TEST_F(StrokeExchangeTest, APenStrokeComesBackAsChalk) {
    host();
    // Pen goes out under the same wire name as Chalk, so the stroke drawn back is Chalk.
    EXPECT_TRUE(draw({{2000, 100}, {2100, 200}}, ink::Tool::Pen));
    ASSERT_EQ(desk.drawing.Strokes.size(), 1u);
    EXPECT_EQ(desk.drawing.Strokes[0].Tool, ink::Tool::Chalk);
}

TEST_F(StrokeExchangeTest, AStrokeBegunOnAnotherMonitorIsNotKept) {
    host();
    // The first point lies on the first monitor. The commit still returns true, but the stroke is
    // kept in neither the session nor the overlay, and the status says why.
    EXPECT_TRUE(draw({{100, 100}, {2100, 200}}));
    EXPECT_THAT(markIDs(), IsEmpty());
    EXPECT_THAT(desk.drawing.Strokes, IsEmpty());
    EXPECT_THAT(desk.statuses, ElementsAre(std::string(outsideMonitorText)));
}

TEST_F(StrokeExchangeTest, AColleaguesMarkIsDrawnOnTheOverlayInTheirColour) {
    host();
    const std::string bruno = colleague();
    // A five-point mark at the current epoch, set Done so it is drawn as finished.
    auto mark = collab::testing::makeMark("bruno-mark-0001", 5, session->View().Epoch);
    mark.Done = true;
    ASSERT_THAT(session->Submit(bruno, strokeCommand(mark)), Succeeds());
    view.betaApply();
    ASSERT_EQ(desk.drawing.Strokes.size(), 1u);
    const auto marks = session->View().Marks;
    EXPECT_EQ(desk.drawing.Strokes[0].Color, betaColor(marks[0].Color));
    EXPECT_NE(desk.drawing.Strokes[0].Color, betaColor(session->View().Members[0].Color));
    // Its first point, at 0.1 of the width, lands at 1920 + 128.
    EXPECT_NEAR(desk.drawing.Strokes[0].Points[0].X, 1920 + 0.1 * 1280, 1e-9);
    EXPECT_FALSE(view.hostDrewMark("bruno-mark-0001"));
    // Unchanged ink is not rebuilt.
    const int redraws = desk.redraws;
    view.betaApply();
    EXPECT_EQ(desk.redraws, redraws);
}

TEST_F(StrokeExchangeTest, AClearRaisesTheEpochAndDropsTheStrokeBeingDrawn) {
    host();
    EXPECT_TRUE(draw({{2000, 100}, {2100, 200}}));
    const std::uint64_t before = session->View().Epoch;
    // A stroke in progress when the clear arrives must be dropped through the desk, exactly once.
    press({2000, 300});
    EXPECT_TRUE(view.betaCommand(BetaCommand::Clear));
    // Clearing raises the epoch by one and empties the marks, the overlay strokes and the undo
    // history.
    EXPECT_EQ(session->View().Epoch, before + 1);
    EXPECT_THAT(markIDs(), IsEmpty());
    EXPECT_FALSE(desk.current.has_value());
    EXPECT_EQ(desk.drops, 1);
    EXPECT_THAT(desk.drawing.Strokes, IsEmpty());
    EXPECT_THAT(desk.drawing.undo, IsEmpty());
}

TEST_F(StrokeExchangeTest, OnlyFinishedMarksFollowContentAndOnlyWhenAskedTo) {
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow);
        // SetUp runs again for a fresh session and re-lends the same desk object, which is then
        // reset by assignment.
        SetUp();
        desk = OverlayDesk{};
        desk.follow = true;  // content is under every point
        view.betaHostStarted(session, sharedScreen, follow);
        const std::string bruno = colleague();
        auto growing = collab::testing::makeMark("bruno-growing-01", 3, session->View().Epoch);
        auto done = collab::testing::makeMark("bruno-finished-1", 3, session->View().Epoch);
        done.Done = true;
        ASSERT_THAT(session->Submit(bruno, strokeCommand(growing)), Succeeds());
        ASSERT_THAT(session->Submit(bruno, strokeCommand(done)), Succeeds());
        view.betaApply();
        // The growing mark is never bound. The finished one is bound only when hosting started
        // with follow.
        ASSERT_EQ(desk.drawing.Strokes.size(), 2u);
        EXPECT_EQ(desk.drawing.Strokes[0].anchor, nullptr);
        EXPECT_EQ(desk.drawing.Strokes[1].anchor != nullptr, follow);
        EXPECT_EQ(view.betaAnchors().size(), follow ? 1u : 0u);
        if (!follow) continue;
        // Rebuilt later, the mark keeps the pose it was first bound to and
        // its place relative to the content.
        desk.pose->offset = {5, 107};
        // A new mark makes the overlay be rebuilt after the content has moved 100 down.
        auto other = collab::testing::makeMark("bruno-another-01", 2, session->View().Epoch);
        ASSERT_THAT(session->Submit(bruno, strokeCommand(other)), Succeeds());
        view.betaApply();
        const ink::Stroke& kept = desk.drawing.Strokes[1];
        EXPECT_EQ(kept.anchor, view.betaAnchors().at("bruno-finished-1").pose);
        // Bound at offset 7, the first point at y 200 was stored as 193. With the pose now at 107,
        // it shows at 300, 100 lower, moving with the content.
        EXPECT_NEAR(kept.Points[0].Y + 107, 0.2 * 1000 + 100, 1e-9);
    }
}

TEST_F(StrokeExchangeTest, FramesCarryTheEpochTakenBeforeTheCapture) {
    host();
    // The capture finishes on a task, and betaWaitTasks waits for it before the frame is read.
    view.betaCapture();
    view.betaWaitTasks();
    auto frame = session->LatestFrame();
    ASSERT_TRUE(frame.JPEG);
    EXPECT_EQ(frame.Seq, 1u);
    EXPECT_EQ(frame.Epoch, session->View().Epoch);
    auto decoded = image::decodeJpeg(*frame.JPEG);
    ASSERT_TRUE(decoded.has_value());
    // 1280 by 1000 fitted into 1440 by 900 takes a scale of 0.9, giving 1152 by 900.
    EXPECT_EQ(decoded->width(), 1152);
    EXPECT_EQ(decoded->height(), 900);
    EXPECT_EQ(grabber.grabs.back(), (platform::Rect{1920, 0, 3200, 1000}));

    // A clear lands while the screen is copied: that frame is refused.
    grabber.duringGrab = [&] { EXPECT_TRUE(view.betaCommand(BetaCommand::Clear)); };
    view.betaCapture();
    view.betaWaitTasks();
    // The clear dropped the first frame; the stale one never replaced it.
    EXPECT_FALSE(session->LatestFrame().JPEG);
    // The refused frame still used sequence number 2.
    EXPECT_EQ(view.betaFrameSeq(), 2u);

    grabber.failWith = "cattura dello schermo non riuscita";
    // A grab failure is reported at once, with a prefix, and takes no sequence number.
    view.betaCapture();
    EXPECT_THAT(desk.statuses, ElementsAre("Cattura beta: cattura dello schermo non riuscita"));
    EXPECT_EQ(view.betaFrameSeq(), 2u);
}

TEST_F(StrokeExchangeTest, TheAvatarsShowEveryMemberAndTheHoverNamesWhoIsUnderThePointer) {
    host();
    const std::string bruno = colleague();
    auto mark = collab::testing::makeMark("bruno-mark-0001", 2, session->View().Epoch);
    mark.Done = true;
    mark.Width = 0.01;
    ASSERT_THAT(session->Submit(bruno, strokeCommand(mark)), Succeeds());
    view.betaApply();
    view.betaUpdateAvatars();
    ASSERT_TRUE(avatars.visible);
    // The strip sits where the layout test puts a two-member strip: 14 in from the monitor's left,
    // ending 78 above its bottom.
    EXPECT_EQ(avatars.where, (platform::Rect{1934, 871, 2038, 922}));
    ASSERT_EQ(avatars.discs.size(), 2u);
    EXPECT_EQ(avatars.discs[0].initials, "AB");
    EXPECT_EQ(avatars.discs[1].initials, "BV");

    std::int64_t now = 1'000'000;
    screens.cursor = {1934 + 55, 871 + 20};  // Bruno's cell
    // (55, 20) inside the strip is the second cell. The tip sits 15 right of and 17 below the
    // pointer.
    view.betaHover(now += 200);
    EXPECT_TRUE(hover.visible);
    EXPECT_EQ(hover.text, "Bruno Verdi · bruno@example.com");
    EXPECT_EQ(hover.corner, (platform::Point{1934 + 55 + 15, 871 + 37}));

    screens.cursor = {1920 + 128, 200};  // the mark's first point
    view.betaHover(now += 50);           // too soon: unchanged
    EXPECT_EQ(hover.text, "Bruno Verdi · bruno@example.com");
    // 200 ms later, the tip names the mark under the pointer: its author, email and the local time
    // it was made.
    view.betaHover(now += 200);
    EXPECT_THAT(hover.text, ::testing::StartsWith("Bruno Verdi\nbruno@example.com · "));

    // Over neither a cell nor a mark, the tip hides.
    screens.cursor = {3100, 20};
    view.betaHover(now += 200);
    EXPECT_FALSE(hover.visible);

    // Clicking the strip opens the panel, which is not running here.
    avatars.clicked();
    EXPECT_THAT(shell.told, ElementsAre(std::pair<std::string, std::string>{
                                std::string(panelMissingTitle), std::string(panelMissingText)}));

    // Stopping hides the strip, tells the desk once and drops the role.
    view.betaHostStopped();
    EXPECT_FALSE(avatars.visible);
    EXPECT_EQ(desk.stops, 1);
    EXPECT_EQ(view.role(), Role::None);
}

}  // namespace
}  // namespace scribolta::sharedview
