/*
 * Test doubles for each desktop feature the shell calls: every one records what it is asked in its
 * own vectors or counters, and some also append a line to a CallLog so a test can check the order
 * of calls across features. A few public fields act as knobs that decide the answers the shell
 * gets back, such as noteUnderPoint, anchor, duringSave, shown, takesStrokes, currentRole, panel
 * and colleagueMarks. RecordingFeatures owns one of each double together with the log, passes the
 * log to those that keep it, and features() bundles them as the Features the application is built
 * with.
 */
#pragma once
// Desktop features that record what the shell asks of them, with a few
// knobs to answer as a real feature would (a session that takes strokes, a
// notebook that is shown).

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/Features.h"

namespace scribolta::shell::testing {

// One log shared by every recording feature, to check the order of calls
// across features.
using CallLog = std::vector<std::string>;

struct RecordingTextNotes : textnotes::TextNotes {
    explicit RecordingTextNotes(CallLog& log) : log(log) {}
    bool startTextDrag(ink::Drawing&, ink::Point at, textnotes::NoteTarget) override {
        log.push_back("startTextDrag");
        dragStarts.push_back(at);
        // A drag starts only when the test has put a note under the point, and the same flag is
        // returned, so the test decides whether the press becomes a drag.
        dragging = noteUnderPoint;
        return dragging;
    }
    void updateTextDrag(ink::Drawing&, ink::Point at) override { dragMoves.push_back(at); }
    void finishTextDrag(ink::Drawing&, textnotes::DragEnd end) override {
        dragEnds.push_back(end);
        // Cleared here so textDragActive reports false once the shell ends the drag, whatever way
        // it ended.
        dragging = false;
    }
    bool textDragActive() const override { return dragging; }
    // Only opening an editor goes into the shared log; finishing one is kept in editorEnds alone.
    void beginText(ink::Point at, textnotes::NoteTarget) override {
        log.push_back("beginText");
        editorsOpened.push_back(at);
    }
    void finishText(textnotes::EditorEnd end) override { editorEnds.push_back(end); }

    CallLog& log;
    // Knob: what the next startTextDrag finds under the point.
    bool noteUnderPoint = false;
    bool dragging = false;
    std::vector<ink::Point> dragStarts, dragMoves, editorsOpened;
    std::vector<textnotes::DragEnd> dragEnds;
    std::vector<textnotes::EditorEnd> editorEnds;
};

struct RecordingEditCommands : inkclip::EditCommands {
    inkclip::Edited inkEditCommand(inkclip::EditCommand command, ink::Drawing& drawing,
                                   inkclip::EditDesk&) override {
        commands.push_back(command);
        targets.push_back(&drawing);
        // SelectAll really selects on the drawing so tests can see its effect; Copy reports
        // Edited::No and every other command reports Edited::Yes.
        if (command == inkclip::EditCommand::SelectAll) drawing.SelectAll();
        return command == inkclip::EditCommand::Copy ? inkclip::Edited::No : inkclip::Edited::Yes;
    }
    std::vector<inkclip::EditCommand> commands;
    // The drawing's address for each command, to check which drawing a command was sent to.
    std::vector<const ink::Drawing*> targets;
};

struct RecordingTracking : tracking::Tracking {
    explicit RecordingTracking(CallLog& log) : log(log) {}
    void attachScreenStroke(ink::Stroke& stroke) override {
        // The copy is taken before any anchor is applied, so attached holds the stroke as the
        // shell handed it over.
        attached.push_back(stroke);
        // A stroke that has a pose keeps it.
        if (anchor && !stroke.anchor) {
            stroke.anchor = anchor;
            // Points become relative to the anchor's offset: with offset (10, 5), a point at (110,
            // 55) is stored as (100, 50).
            for (auto& p : stroke.Points) p = {p.X - anchor->offset.X, p.Y - anchor->offset.Y};
        }
    }
    void trackingTick(std::int64_t now) override {
        log.push_back("trackingTick " + std::to_string(now));
    }
    void installScreenHooks(tracking::TrackingDesk&) override {
        log.push_back("installScreenHooks");
    }
    void removeScreenHooks() override { log.push_back("removeScreenHooks"); }
    void forwardWheel(int x, int y, int delta, tracking::WheelAxis axis) override {
        wheels.push_back({x, y, delta, axis});
    }

    struct Wheel {
        int x, y, delta;
        tracking::WheelAxis axis;
        // Defaulted equality lets tests compare whole Wheel lists with EXPECT_EQ.
        bool operator==(const Wheel&) const = default;
    };
    CallLog& log;
    std::shared_ptr<ink::inkAnchor> anchor;  // given to every new stroke when set
    std::vector<ink::Stroke> attached;
    std::vector<Wheel> wheels;
};

// Saves by running the desktop's steps in their order, as the real capture
// does around its capture and dialog.
struct RecordingCapture : capture::ScreenCapture {
    void saveScreenPNG(capture::SaveSteps& steps) override {
        ++saves;
        steps.beginSaving();
        steps.commitCurrentStroke();
        steps.returnToMouse();
        steps.hideToolbar();
        // The hook runs after the toolbar is hidden and before the ink is cleared, so a test can
        // act on or inspect the desktop in the middle of a save.
        if (duringSave) duringSave();
        steps.clearVisibleInk();
        steps.endSaving();
    }
    int saves = 0;
    // Optional; left empty, a save runs straight through.
    std::function<void()> duringSave;
};

struct RecordingNotebook : notebook::Notebook {
    explicit RecordingNotebook(CallLog& log) : log(log) {}
    // shown is this double's only state: toggle flips it, close clears it, and the shell reads it
    // back here.
    bool visible() const override { return shown; }
    void toggleNotebook() override { shown = !shown; }
    void closeNotebook() override { shown = false; }
    void saveNotebook() override { log.push_back("saveNotebook"); }
    void saveNotebookPNG() override { log.push_back("saveNotebookPNG"); }
    void autosave(std::int64_t now) override { log.push_back("autosave " + std::to_string(now)); }
    void notebookEdit(notebook::NotebookEdit edit) override { edits.push_back(edit); }
    // Gives the page only while the notebook is shown; otherwise nullptr.
    ink::Drawing* shownPage() override { return shown ? &page : nullptr; }
    // The page drawn at half size with its corner at (100, 50) on the screen.
    ink::Point pagePointAt(int x, int y) const override {
        // For example, screen (150, 75) maps to page point (100, 50).
        return {(x - 100) * 2.0, (y - 50) * 2.0};
    }
    // Counts notifications only; nothing is logged.
    void noteChanged() override { ++changes; }

    CallLog& log;
    bool shown = false;
    ink::Drawing page;
    int changes = 0;
    std::vector<notebook::NotebookEdit> edits;
};

struct RecordingSharedView : sharedview::SharedView {
    explicit RecordingSharedView(CallLog& log) : log(log) {}
    void closeBeta() override { log.push_back("closeBeta"); }
    void betaTick(std::int64_t now) override { log.push_back("betaTick " + std::to_string(now)); }
    sharedview::Role role() const override { return currentRole; }
    bool panelRunning() const override { return panel; }
    // A fixed colour, so tests can recognise strokes drawn in the host's colour.
    ink::InkColor hostColor() const override { return {10, 20, 30}; }
    void betaStartStroke(ink::Stroke& stroke) override { started.push_back(stroke); }
    void betaProgressStroke(const ink::Stroke& stroke) override {
        progress.push_back(stroke.Points.size());
    }
    bool betaCommitStroke(const ink::Stroke& stroke) override {
        commits.push_back(stroke);
        // The same knob answers both commits and beta commands: false refuses both.
        return takesStrokes;
    }
    bool hostDrewMark(const std::string& collabId) const override {
        // Any id not listed as a colleague's counts as the host's, so with an empty set every mark
        // is the host's.
        return !colleagueMarks.contains(collabId);
    }
    bool betaCommand(sharedview::BetaCommand command) override {
        commands.push_back(command);
        return takesStrokes;
    }
    void betaSetTool(ink::Tool tool) override { tools.push_back(tool); }
    void betaSaveSharedPNG() override { log.push_back("betaSaveSharedPNG"); }
    void betaStopHosting() override {
        ++stops;
        // Stopping also drops the role back to None, so later role() calls see no session.
        currentRole = sharedview::Role::None;
    }
    void rememberLook(sharedview::Look look) override { looks.push_back(look); }
    void acceptTeamsLink(const std::string& link) override { links.push_back(link); }
    void openStudio(sharedview::StudioPage page) override { studios.push_back(page); }
    void openSessionPanel() override { ++panelsOpened; }
    void showHelp() override { ++helps; }
    // The shell hands its desk over at start; tests call through it to act as the session panel
    // would.
    void attachDesk(sharedview::SharedDesk& d) override { desk = &d; }

    CallLog& log;
    sharedview::SharedDesk* desk = nullptr;  // what the shell lent at start
    sharedview::Role currentRole = sharedview::Role::None;
    bool panel = false;
    bool takesStrokes = false;
    std::set<std::string> colleagueMarks;  // marks a colleague drew
    std::vector<ink::Stroke> started, commits;
    std::vector<std::size_t> progress;  // the stroke's point count at each call
    std::vector<sharedview::BetaCommand> commands;
    std::vector<ink::Tool> tools;
    std::vector<sharedview::Look> looks;
    std::vector<sharedview::StudioPage> studios;
    std::vector<std::string> links;
    int stops = 0, panelsOpened = 0, helps = 0;
};

// log is declared before the doubles that hold a reference to it, so it is constructed first and
// outlives them.
struct RecordingFeatures {
    CallLog log;
    RecordingTextNotes text{log};
    RecordingEditCommands clipboard;
    RecordingTracking tracking{log};
    RecordingCapture capture;
    RecordingNotebook notebook{log};
    RecordingSharedView shared{log};

    // Builds the Features the application takes from the six doubles, in the order its braces
    // expect.
    Features features() { return {text, clipboard, tracking, capture, notebook, shared}; }
};

}  // namespace scribolta::shell::testing
