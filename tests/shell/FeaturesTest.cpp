// What the shell asks of each desktop feature, checked with recording
// features in place of the real ones.
#include <gmock/gmock.h>

#include "ShellFixture.h"

namespace scribolta::shell::testing {
namespace {

using ink::Tool;
using ::testing::ElementsAre;

TEST_F(ShellTest, EveryMouseUpCommitsTheFinishedStrokeOnce) {
    startApp();
    app->command(toolbar::idOf(toolbar::CommandId::Marker));
    // The move back to {20, 10} is within 0.6 pixels of the last kept point and adds nothing,
    // while the release repeats {40, 30}, giving the four points checked below.
    drag({{10, 10}, {20, 10}, {20, 10}, {40, 30}});
    drag({{100, 100}, {120, 100}});
    // ASSERT here because the indexed reads below would go out of range with fewer than two
    // commits.
    ASSERT_EQ(rec.shared.commits.size(), 2u);
    EXPECT_EQ(rec.shared.commits[0].Points,
              (std::vector<ink::Point>{{10, 10}, {20, 10}, {40, 30}, {40, 30}}));
    EXPECT_EQ(rec.shared.commits[0].Tool, Tool::Marker);
    // A start is told on each press, so two drags give two; the progress counts that follow are
    // the point totals after each kept move, 2 and 3 for the first drag and 2 for the second, with
    // nothing told for a release.
    EXPECT_EQ(rec.shared.started.size(), 2u);
    // Progress is told for every point the stroke takes, not for moves it
    // ignores.
    EXPECT_THAT(rec.shared.progress, ElementsAre(2u, 3u, 2u));
    // Nobody took the strokes: they join the desktop drawing.
    EXPECT_EQ(app->drawing.Strokes.size(), 2u);

    // While presenting, the session takes them and the desktop ink comes
    // from the session alone; the stroke is drawn in the presenter's colour.
    rec.shared.currentRole = sharedview::Role::Hosting;
    // With takesStrokes set, the commit is still recorded, third in the list, while
    // drawing.Strokes stays at two.
    rec.shared.takesStrokes = true;
    drag({{300, 300}, {340, 300}});
    ASSERT_EQ(rec.shared.commits.size(), 3u);
    EXPECT_EQ(rec.shared.commits[2].Color, (ink::InkColor{10, 20, 30}));
    EXPECT_EQ(app->drawing.Strokes.size(), 2u);
}

TEST_F(ShellTest, LosingTheCaptureMidStrokeDropsItWithoutACommit) {
    startApp();
    app->command(toolbar::idOf(toolbar::CommandId::Chalk));
    // Snapshot of the empty overlay; each case must end with the screen back to exactly this, so a
    // dropped stroke leaves no pixels behind.
    auto screenBefore = fake.overlay.screen;

    struct Case {
        const char* name;
        std::function<void()> lose;
    };
    // Three ways the capture can go, each expected to reach the shell as exactly one reported
    // capture loss.
    const Case cases[] = {
        {"another program grabs the pointer", [&] { fake.overlay.loseCapture(); }},
        {"the overlay hides", [&] { fake.overlay.hide(); }},
        {"the program releases the mouse", [&] { fake.overlay.releaseMouse(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shown again at the start of each case because the hide case leaves the overlay hidden.
        fake.overlay.show();
        app->overlayMouseDown({100, 100});
        app->overlayMouseMove({160, 100}, true);
        // The tick renders, so the stroke in progress reaches the screen before the capture goes.
        app->timerTickNow();
        EXPECT_NE(fake.overlay.screen, screenBefore);  // the stroke shows while drawn
        ASSERT_TRUE(fake.overlay.captured);
        // Read before the loss so each case proves one more report, whatever earlier cases did.
        int reported = fake.overlay.captureLossesReported;
        c.lose();
        EXPECT_EQ(fake.overlay.captureLossesReported, reported + 1);
        EXPECT_FALSE(app->current.has_value());
        // The button flag is still true, yet neither this move nor the release may restart or
        // commit a stroke.
        app->overlayMouseMove({180, 100}, true);
        app->overlayMouseUp({190, 100});  // the release that follows finds no stroke
        app->timerTickNow();
        EXPECT_TRUE(app->drawing.Strokes.empty());
        EXPECT_TRUE(rec.shared.commits.empty());
        EXPECT_EQ(fake.overlay.screen, screenBefore);
    }
    // A finished stroke releases the capture, which is reported, and stays.
    drag({{10, 10}, {50, 10}});
    EXPECT_FALSE(fake.overlay.captured);
    // Only the final drag is kept; the three dropped strokes added nothing.
    EXPECT_EQ(app->drawing.Strokes.size(), 1u);
}

TEST_F(ShellTest, TrackingBindsNewStrokesAndGetsTheWheel) {
    rec.tracking.anchor = std::make_shared<ink::inkAnchor>();
    rec.tracking.anchor->visible = true;
    rec.tracking.anchor->offset = {5, -3};
    rec.tracking.anchor->clip = {0, 0, 1920, 1080};
    startApp();
    app->command(toolbar::idOf(toolbar::CommandId::Pen));
    // With offset {5, -3}, the press at {100, 100} is stored as {95, 103} and the release at {130,
    // 110} as {125, 113}, which appears twice as the release is always added.
    drag({{100, 100}, {130, 110}});
    ASSERT_EQ(rec.tracking.attached.size(), 1u);
    // The tracking feature receives the stroke as it began, holding only its unshifted first
    // point.
    EXPECT_EQ(rec.tracking.attached[0].Points, (std::vector<ink::Point>{{100, 100}}));
    // Points after the first are relative to the anchor's offset as well.
    EXPECT_EQ(app->drawing.Strokes.back().Points,
              (std::vector<ink::Point>{{95, 103}, {125, 113}, {125, 113}}));

    // The first monitor lies left of the origin, so overlay x = desktop x + 1280: the wheel at
    // overlay {1300, 20} reaches tracking as {20, 20}, and {10, 20} as {-1270, 20}.
    fake.screens.list = {{{-1280, 0, 0, 1024}, {-1280, 0, 0, 1000}, 96},
                         {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}};
    app->displayChanged();
    app->overlayWheel({1300, 20}, -120, false);
    // The last argument picks the axis, false Vertical and true Horizontal, and the delta passes
    // through unchanged.
    app->overlayWheel({10, 20}, 120, true);
    EXPECT_THAT(
        rec.tracking.wheels,
        ElementsAre(RecordingTracking::Wheel{20, 20, -120, tracking::WheelAxis::Vertical},
                    RecordingTracking::Wheel{-1270, 20, 120, tracking::WheelAxis::Horizontal}));
}

TEST_F(ShellTest, TimerRunsAutosaveRenderSharedViewAndTrackingInOrderWithTheClock) {
    startApp();
    rec.log.clear();
    // A fixed clock value, so each log line can be matched to the exact millisecond handed to the
    // tick.
    clock.setUnixMillis(1'800'000'000'123);
    app->command(toolbar::idOf(toolbar::CommandId::Chalk));
    app->overlayMouseDown({10, 10});
    app->overlayMouseMove({30, 10}, true);
    // Cleared so the count below shows presents from this one tick alone.
    fake.overlay.presented.clear();
    // The first registered timer is the shell's; the stroke in progress gives the render something
    // to present.
    app->timerTick(fake.loop.timers.begin()->first);
    EXPECT_THAT(rec.log, ElementsAre("autosave 1800000000123", "betaTick 1800000000123",
                                     "trackingTick 1800000000123"));
    EXPECT_EQ(fake.overlay.presented.size(), 1u);         // the render ran between them
    // An id one past the shell's timer is ignored, so the log stays at three lines.
    app->timerTick(fake.loop.timers.begin()->first + 1);  // another timer: not ours
    EXPECT_EQ(rec.log.size(), 3u);
}

TEST_F(ShellTest, EditsGoToTheNotebookWhileItIsShown) {
    startApp();
    app->command(toolbar::idOf(toolbar::CommandId::Chalk));
    // A desktop stroke drawn before the notebook opens; it must survive every edit that follows.
    drag({{10, 10}, {50, 50}});
    app->command(toolbar::idOf(toolbar::CommandId::Notebook));
    ASSERT_TRUE(rec.notebook.shown);
    app->command(toolbar::idOf(toolbar::CommandId::Undo));
    app->command(toolbar::idOf(toolbar::CommandId::Redo));
    app->command(toolbar::idOf(toolbar::CommandId::Clear));
    // Delete reaches the notebook as DeleteSelection.
    app->hotkey(idOf(HotkeyId::Delete));
    using notebook::NotebookEdit;
    EXPECT_THAT(rec.notebook.edits,
                ElementsAre(NotebookEdit::Undo, NotebookEdit::Redo, NotebookEdit::Clear,
                            NotebookEdit::DeleteSelection));
    // The desktop drawing keeps its one stroke, so none of the edits touched it.
    EXPECT_EQ(app->drawing.Strokes.size(), 1u);
    // The ink clipboard works on the notebook's page.
    app->hotkey(idOf(HotkeyId::SelectAll));
    EXPECT_THAT(rec.clipboard.targets, ElementsAre(&rec.notebook.page));
    // One notebook change is expected after the clipboard command.
    EXPECT_EQ(rec.notebook.changes, 1);
    // Hiding the toolbar closes the notebook.
    app->command(toolbar::idOf(toolbar::CommandId::Hide));
    EXPECT_FALSE(rec.notebook.shown);
    // Toggling the notebook back on also brings back the hidden toolbar.
    app->hotkey(idOf(HotkeyId::ToggleNotebook));
    EXPECT_TRUE(rec.notebook.shown);
    EXPECT_TRUE(fake.toolbar.shown());
}

TEST_F(ShellTest, SavingAPngSavesThePageTheSharedScreenOrTheDesktop) {
    using sharedview::Role;
    // An open notebook wins over any role; otherwise only a participant's save goes to the shared
    // view, and a host's save is the desktop one.
    const struct {
        bool notebook;
        Role role;
        const char* expected;  // "" for the desktop's own save
    } cases[] = {
        {false, Role::None, ""},
        {false, Role::Hosting, ""},
        {false, Role::Participant, "betaSaveSharedPNG"},
        {true, Role::Participant, "saveNotebookPNG"},
        {true, Role::None, "saveNotebookPNG"},
    };
    startApp();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.notebook << " " << static_cast<int>(c.role));
        rec.notebook.shown = c.notebook;
        rec.shared.currentRole = c.role;
        rec.log.clear();
        // Saves accumulate across cases, so each case compares with the count taken just before
        // its hotkey.
        const int saves = rec.capture.saves;
        app->hotkey(idOf(HotkeyId::SavePNG));
        // An empty expected string means the desktop case, since its first character is the
        // terminating zero.
        if (*c.expected) {
            EXPECT_THAT(rec.log, ElementsAre(c.expected));
            EXPECT_EQ(rec.capture.saves, saves);
        } else {
            EXPECT_EQ(rec.capture.saves, saves + 1);
        }
    }
}

TEST_F(ShellTest, ClipboardCommandsFollowTheirHotkeysOnTheDesktopDrawing) {
    startApp();
    app->command(toolbar::idOf(toolbar::CommandId::Chalk));
    drag({{10, 10}, {50, 50}});
    // Each hotkey is expected to produce one EditCommand, in the same order.
    for (HotkeyId id : {HotkeyId::SelectAll, HotkeyId::Copy, HotkeyId::Cut, HotkeyId::Paste})
        app->hotkey(idOf(id));
    using inkclip::EditCommand;
    EXPECT_THAT(rec.clipboard.commands, ElementsAre(EditCommand::SelectAll, EditCommand::Copy,
                                                    EditCommand::Cut, EditCommand::Paste));
    // Every recorded target must be the desktop drawing itself.
    for (const auto* target : rec.clipboard.targets) EXPECT_EQ(target, &app->drawing);
    // A selection made by the feature shows its frame at once.
    EXPECT_EQ(app->drawing.selected, 1);
    EXPECT_EQ(fake.overlay.pixel(3, 3), 0xFF6589E8u);
}

TEST_F(ShellTest, SessionCommandsAreEnumsAndTheSessionCanTakeThem) {
    startApp();
    app->command(toolbar::idOf(toolbar::CommandId::Chalk));
    drag({{10, 10}, {50, 50}});
    // From here the session takes the edit commands as well.
    rec.shared.takesStrokes = true;
    app->command(toolbar::idOf(toolbar::CommandId::Undo));
    app->command(toolbar::idOf(toolbar::CommandId::Redo));
    app->command(toolbar::idOf(toolbar::CommandId::Clear));
    // Delete is expected to reach the session as Undo, the fourth entry below.
    app->hotkey(idOf(HotkeyId::Delete));
    using sharedview::BetaCommand;
    EXPECT_THAT(rec.shared.commands, ElementsAre(BetaCommand::Undo, BetaCommand::Redo,
                                                 BetaCommand::Clear, BetaCommand::Undo));
    EXPECT_EQ(app->drawing.Strokes.size(), 1u);  // the session had them all

    // The panel hears of every tool change while it runs.
    rec.shared.panel = true;
    app->command(toolbar::idOf(toolbar::CommandId::Brush));
    app->hotkey(idOf(HotkeyId::Escape));
    // Escape switches to the mouse, and that change is told to the panel too.
    EXPECT_THAT(rec.shared.tools, ElementsAre(Tool::Brush, Tool::Mouse));
    // The session uses its own tool names: chalk is sent as pen and the mouse as pointer.
    EXPECT_STREQ(sharedview::sessionToolName(Tool::Chalk), "pen");
    EXPECT_STREQ(sharedview::sessionToolName(Tool::Mouse), "pointer");

    // The look switch is remembered by the panel; the workspace buttons open
    // its pages.
    app->command(toolbar::idOf(toolbar::CommandId::SwitchLook));
    // Two presses give two looks in turn, Case then Classic.
    app->command(toolbar::idOf(toolbar::CommandId::SwitchLook));
    EXPECT_THAT(rec.shared.looks, ElementsAre(sharedview::Look::Case, sharedview::Look::Classic));
    for (auto button : {toolbar::CommandId::Studio, toolbar::CommandId::StudioAI}) {
        // The browser that opens must get the clicks.
        app->command(toolbar::idOf(toolbar::CommandId::Marker));
        app->command(toolbar::idOf(button));
        EXPECT_EQ(app->mode, Tool::Mouse);
    }
    EXPECT_THAT(rec.shared.studios,
                ElementsAre(sharedview::StudioPage::Projects, sharedview::StudioPage::AI));
    app->command(toolbar::idOf(toolbar::CommandId::SessionPanel));
    app->command(toolbar::idOf(toolbar::CommandId::Help));
    // Each of the two buttons is expected to reach the session exactly once.
    EXPECT_EQ(rec.shared.panelsOpened, 1);
    EXPECT_EQ(rec.shared.helps, 1);
    // An instance message starting with the word link passes on only the text after it.
    app->instanceMessage("link scribolta://join?x=1");
    EXPECT_THAT(rec.shared.links, ElementsAre("scribolta://join?x=1"));
}

TEST_F(ShellTest, TextToolDragsANoteOrOpensTheEditor) {
    startApp();
    app->command(toolbar::idOf(toolbar::CommandId::Text));
    app->overlayMouseDown({40, 50});
    // A press with no note under it both starts the text drag and begins a text; IsSupersetOf
    // allows other log lines too.
    EXPECT_THAT(rec.log, ::testing::IsSupersetOf({"startTextDrag", "beginText"}));
    EXPECT_EQ(rec.text.editorsOpened, (std::vector<ink::Point>{{40, 50}}));
    // No ink stroke is started by the text tool.
    EXPECT_FALSE(app->current.has_value());

    rec.text.noteUnderPoint = true;
    app->overlayMouseDown({60, 70});
    app->overlayMouseMove({65, 75}, true);
    // The release ends the drag as Commit and opens no second editor; only the move is recorded,
    // not the release point.
    app->overlayMouseUp({66, 76});
    EXPECT_EQ(rec.text.dragMoves, (std::vector<ink::Point>{{65, 75}}));
    EXPECT_EQ(rec.text.editorsOpened.size(), 1u);
    app->overlayMouseDown({60, 70});
    // A press on the note followed by a lost capture ends that drag as Cancel.
    app->overlayCaptureLost();
    EXPECT_THAT(rec.text.dragEnds,
                ElementsAre(textnotes::DragEnd::Commit, textnotes::DragEnd::Cancel));
    // Changing the tool closes the editor without inserting.
    app->command(toolbar::idOf(toolbar::CommandId::Mouse));
    EXPECT_EQ(rec.text.editorEnds.back(), textnotes::EditorEnd::Discard);
}

TEST_F(ShellTest, SavingTheScreenBorrowsTheDesktopOnceAndGivesItBack) {
    startApp();
    app->command(toolbar::idOf(toolbar::CommandId::Chalk));
    drag({{10, 10}, {50, 50}});
    // A second stroke left in progress, to be committed when the save begins.
    app->overlayMouseDown({100, 100});
    app->overlayMouseMove({150, 100}, true);
    // Runs inside the capture, while the shell is saving.
    rec.capture.duringSave = [&] {
        // Meanwhile the toolbar is hidden and nothing the user presses counts.
        EXPECT_FALSE(fake.toolbar.shown());
        EXPECT_TRUE(app->saving);
        app->command(toolbar::idOf(toolbar::CommandId::Pen));
        app->hotkey(idOf(HotkeyId::ChalkTool));
        // Both the pen command and the chalk hotkey were ignored, leaving the mouse tool the save
        // switched to.
        EXPECT_EQ(app->mode, Tool::Mouse);
        // The stroke in progress was committed before the capture.
        EXPECT_EQ(app->drawing.Strokes.size(), 2u);
        EXPECT_FALSE(app->current.has_value());
    };
    app->hotkey(idOf(HotkeyId::SavePNG));
    EXPECT_EQ(rec.capture.saves, 1);
    EXPECT_FALSE(app->saving);
    EXPECT_TRUE(fake.toolbar.shown());
    EXPECT_EQ(app->mode, Tool::Chalk);  // the tool of before comes back
    // The saved ink is cleared as one step that one undo brings back.
    EXPECT_TRUE(app->drawing.Strokes.empty());
    app->command(toolbar::idOf(toolbar::CommandId::Undo));
    // One undo restores both strokes together.
    EXPECT_EQ(app->drawing.Strokes.size(), 2u);
}

TEST_F(ShellTest, CleanupUnregistersExactlyTheHotkeysItRegistered) {
    // This combination is already held elsewhere, so registering it fails and cleanup must not try
    // to unregister it.
    fake.hotkeys.ownedElsewhere.insert({platform::Ctrl | platform::Alt, platform::Key::N});
    startApp();
    app->command(toolbar::idOf(toolbar::CommandId::Chalk));
    app->hotkey(idOf(HotkeyId::Escape));
    // Entering drawing mode, leaving it with Escape and entering again adds and removes hotkeys
    // before cleanup runs.
    app->command(toolbar::idOf(toolbar::CommandId::Pen));
    EXPECT_EQ(fake.hotkeys.registered.size(), 8u + 13u);
    app->cleanup();
    EXPECT_TRUE(fake.hotkeys.registered.empty());
    // No unregister call names a hotkey that was not registered.
    EXPECT_TRUE(fake.hotkeys.unregisteredUnknown.empty());
    // Cleanup also removes the screen hooks, closes the session and saves the notebook.
    EXPECT_THAT(rec.log,
                ::testing::IsSupersetOf({"removeScreenHooks", "closeBeta", "saveNotebook"}));
}

}  // namespace
}  // namespace scribolta::shell::testing
