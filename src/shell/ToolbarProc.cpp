// The toolbar's hub: button commands, hotkeys, the 33 ms timer, the tray,
// display changes and messages from a second copy of the program.
#include "base/Clock.h"
#include "shell/Application.h"
#include "shell/Seams.h"

namespace scribolta::shell {

namespace {

constexpr std::string_view kWebsite = "https://www.scribolta.com";

}  // namespace

void application::timerTick(int timerId) {
    if (timerId != timerId_) return;
    timerTickNow();
}

void application::timerTickNow() {
    if (note.pending && systemClock().unixMillis() - note.lastSave > 700) saveNotebook(*this);
    if (dirty) render();
    betaTick(*this);
    trackingTick(*this);
}

void application::displayChanged() {
    if (!ready) return;
    if (beta.hosting) betaStopHosting(*this);
    setMode(ink::Tool::Mouse);
    if (auto r = resize(); !r) platform_.shell.tell(kMessageTitle, r.error().text());
    show();
}

void application::instanceMessage(const std::string& message) {
    if (message == "show") {
        show();
    } else if (message == "quit") {
        destroyToolbar();
    } else if (message.starts_with("link ")) {
        acceptTeamsLink(*this, message.substr(5));
    }
}

void application::toolbarMoved() {
    if (ready) save();
}

void application::toolbarCloseRequested() { hide(); }

void application::dpiChanged(const platform::Rect& suggested) {
    platform_.toolbar.move({suggested.left, suggested.top});
    platform_.toolbar.resize(suggested.width(), suggested.height());
    layoutStrip();
}

void application::trayClicked(platform::TrayClick click) {
    if (click == platform::TrayClick::Left)
        show();
    else
        trayMenu();
}

void application::colorCommand(int id) {
    bool inSession = beta.hosting || beta.participating;
    if (inSession && !note.visible) {
        statusText("In sessione il tuo colore è assegnato automaticamente");
        return;
    }
    color = id - 120;
    repaintBar();
    for (int other = 120; other <= 123; ++other) platform_.toolbar.setChecked(other, other == id);
    save();
}

void application::command(int id) {
    if (saving) return;
    switch (id) {
        case 100: setMode(ink::Tool::Mouse); break;
        case 101: setMode(ink::Tool::Chalk); break;
        case 102: setMode(ink::Tool::Highlighter); break;
        case 103: setMode(ink::Tool::Arrow); break;
        case 110: undo(); break;
        case 111: clear(); break;
        case 112: hide(); break;
        case 113:
            setPrivate(!isPrivate);
            if (isPrivate && !captureOK)
                platform_.shell.tell(kMessageTitle,
                                     "Privacy is selected, but Windows could not enable capture exclusion. Hide the "
                                     "case with X or Ctrl+Alt+G before sharing your screen.");
            break;
        case 114: showHelp(*this); break;
        case 115: redo(); break;
        case 116: toggleCompact(); break;
        case 117: saveScreenPNG(*this); break;
        case 118: setMode(ink::Tool::Text); break;
        case 119: toggleNotebook(*this); break;
        case 120:
        case 121:
        case 122:
        case 123: colorCommand(id); break;
        case 140: setMode(ink::Tool::Pencil); break;
        case 141: setMode(ink::Tool::Marker); break;
        case 142: setMode(ink::Tool::Pen); break;
        case 143: setMode(ink::Tool::Brush); break;
        case 144: setMode(ink::Tool::Eraser); break;
        case 145:
            inkSize = std::max(0.25, inkSize - 0.25);
            repaintBar();
            break;
        case 146:
            inkSize = std::min(4.0, inkSize + 0.25);
            repaintBar();
            break;
        case 147: openSessionPanel(*this); break;
        case 148: switchLook(*this); break;
        case 149: inviteMenu(); break;
        case 150: openStudio(*this, false); break;
        case 151: openStudio(*this, true); break;
        default: break;
    }
}

void application::hotkey(int id) {
    if (saving) return;
    switch (id) {
        case 1:
            if (visible)
                hide();
            else
                show();
            break;
        case 2: setMode(ink::Tool::Mouse); break;
        case 3: show(), setMode(ink::Tool::Chalk); break;
        case 4: show(), setMode(ink::Tool::Highlighter); break;
        case 5: show(), setMode(ink::Tool::Arrow); break;
        case 6: undo(); break;
        case 7: clear(); break;
        case 8: show(), setMode(ink::Tool::Text); break;
        case 9: show(), toggleNotebook(*this); break;
        case 20: setMode(ink::Tool::Mouse); break;
        case 21: undo(); break;
        case 22:
        case 23: redo(); break;
        case 24:
        case 26: deleteLast(); break;
        case 25: clear(); break;
        case 27: saveScreenPNG(*this); break;
        case 28: show(), setMode(ink::Tool::Text); break;
        case 29:
        case 30:
        case 31:
        case 32: inkEditCommand(*this, id); break;
        default: break;
    }
}

void application::trayMenu() {
    int chosen = platform_.shell.popupMenu({{201, "Mostra Scribolta"},
                                            {202, "Mouse normale"},
                                            {203, "Cancella tutti i disegni"},
                                            {204, "Chiudi Scribolta"}});
    switch (chosen) {
        case 201: show(); break;
        case 202: setMode(ink::Tool::Mouse); break;
        case 203: clear(); break;
        case 204: destroyToolbar(); break;
        default: break;
    }
}

void application::inviteMenu() {
    int chosen = platform_.shell.popupMenu({{1, "Visit website"}, {2, "Share with colleagues"}});
    if (chosen == 1) platform_.shell.openUrl(std::string(kWebsite) + "/");
    if (chosen == 2) platform_.shell.openUrl(std::string(kWebsite) + "/download?share=1&ref=toolbar");
}

}  // namespace scribolta::shell
