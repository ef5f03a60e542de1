// The toolbar's hub: button commands, hotkeys, the 33 ms timer, the tray,
// display changes and messages from a second copy of the program.
#include "shell/Application.h"

namespace scribolta::shell {

namespace {

using toolbar::CommandId;

constexpr std::string_view kWebsite = "https://www.scribolta.com";

// X11 offers no way to keep one window out of screen captures.
constexpr std::string_view kNoCaptureExclusion =
    "Privacy is selected, but X11 desktops cannot exclude windows from screen capture. Hide the "
    "case with X or "
    "Ctrl+Alt+G before sharing your screen.";

// These ids are given to popupMenu and compared with what it returns; any other return falls to
// the default branch and does nothing.
enum class TrayItem : int { Show = 201, MouseMode = 202, ClearAll = 203, Quit = 204 };
enum class InviteItem : int { Website = 1, Share = 2 };

}  // namespace

void application::timerTick(int timerId) {
    // Ticks from any other timer are ignored.
    if (timerId != timerId_) return;
    timerTickNow();
}

void application::timerTickNow() {
    // One timestamp serves the notebook autosave, the beta tick and tracking; the overlay redraws
    // only when marked dirty.
    const std::int64_t now = clock_.unixMillis();
    features.notebook.autosave(now);
    if (dirty) render();
    features.shared.betaTick(now);
    features.tracking.trackingTick(now);
}

void application::displayChanged() {
    // Display changes before start-up finishes are ignored. A hosted session stops, drawing
    // returns to mouse mode, and the overlay is resized; a resize error is shown, yet the toolbar
    // is still shown afterwards.
    if (!ready) return;
    if (features.shared.role() == sharedview::Role::Hosting) features.shared.betaStopHosting();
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
        features.shared.acceptTeamsLink(message.substr(5));
    }
}

void application::toolbarMoved() {
    // Moves before start-up completes are not saved.
    if (ready) save();
}

void application::toolbarCloseRequested() {
    // Closing the toolbar only hides it; quitting goes through destroyToolbar.
    hide();
}

void application::dpiChanged(const platform::Rect& suggested) {
    // Takes the rectangle the system suggests for the new DPI, then lays the buttons out again for
    // it.
    platform_.toolbar.move({suggested.left, suggested.top});
    platform_.toolbar.resize(suggested.width(), suggested.height());
    layoutStrip();
}

void application::trayClicked(platform::TrayClick click) {
    // A left click shows the toolbar; any other click opens the tray menu.
    if (click == platform::TrayClick::Left)
        show();
    else
        trayMenu();
}

bool application::inSession() const {
    return features.shared.role() != sharedview::Role::None;
}

void application::colorCommand(int id) {
    // In a session the colour is assigned automatically, so a pick is refused unless the notebook
    // is shown.
    if (inSession() && !features.notebook.visible()) {
        statusText("In sessione il tuo colore è assegnato automaticamente");
        return;
    }
    // Called only for ids that colorIndexOf accepts, since command checks this first. Only the
    // pressed colour button ends up checked.
    color = *toolbar::colorIndexOf(id);
    repaintBar();
    for (CommandId other : toolbar::kColorButtons)
        platform_.toolbar.setChecked(toolbar::idOf(other), toolbar::idOf(other) == id);
    save();
}

void application::switchLook() {
    // Flipping the look always unfolds the bar; the session panel is told only when it is running.
    flat = !flat;
    compact = false;
    layoutStrip();
    // Until the session panel runs, the settings file remembers the look.
    save();
    if (features.shared.panelRunning())
        features.shared.rememberLook(flat ? sharedview::Look::Classic : sharedview::Look::Case);
}

void application::command(int id) {
    // While saving, every button is ignored. Tool buttons are matched first, then colours, then
    // the fixed commands.
    if (saving) return;
    if (auto tool = toolbar::toolOfButton(id)) {
        setMode(*tool);
        return;
    }
    if (toolbar::colorIndexOf(id)) {
        colorCommand(id);
        return;
    }
    switch (static_cast<CommandId>(id)) {
        case CommandId::Undo:
            undo();
            break;
        case CommandId::Clear:
            clear();
            break;
        case CommandId::Hide:
            hide();
            break;
        case CommandId::Private:
            setPrivate(!isPrivate);
            // The warning appears only when privacy is turned on and capture exclusion is
            // unavailable.
            if (isPrivate && !captureOK) platform_.shell.tell(kMessageTitle, kNoCaptureExclusion);
            break;
        case CommandId::Help:
            features.shared.showHelp();
            break;
        case CommandId::Redo:
            redo();
            break;
        case CommandId::Compact:
            toggleCompact();
            break;
        case CommandId::SavePNG:
            saveScreenOrPage();
            break;
        case CommandId::Notebook:
            features.notebook.toggleNotebook();
            repaintBar();  // the case tells whether the notebook is shown
            break;
        case CommandId::Thinner:
            // Thickness moves in steps of 0.25 within 0.25 to 4.0: at 0.25, Thinner gives
            // max(0.25, 0) = 0.25.
            inkSize = std::max(0.25, inkSize - 0.25);
            repaintBar();
            break;
        case CommandId::Thicker:
            inkSize = std::min(4.0, inkSize + 0.25);
            repaintBar();
            break;
        case CommandId::SessionPanel:
            features.shared.openSessionPanel();
            break;
        case CommandId::SwitchLook:
            switchLook();
            break;
        case CommandId::Invite:
            inviteMenu();
            break;
        case CommandId::Studio:
        case CommandId::StudioAI:
            // The studio opens in the browser, which must get the clicks.
            setMode(ink::Tool::Mouse);
            features.shared.openStudio(static_cast<CommandId>(id) == CommandId::StudioAI
                                           ? sharedview::StudioPage::AI
                                           : sharedview::StudioPage::Projects);
            break;
        default:
            break;
    }
}

void application::hotkey(int id) {
    // Hotkeys are ignored while saving, as buttons are.
    if (saving) return;
    switch (static_cast<HotkeyId>(id)) {
        case HotkeyId::ToggleBar:
            if (visible)
                hide();
            else
                show();
            break;
        case HotkeyId::MouseMode:
        case HotkeyId::Escape:
            setMode(ink::Tool::Mouse);
            break;
        case HotkeyId::ChalkTool:
            // Tool hotkeys show the toolbar before switching, so a hidden bar comes back with the
            // tool.
            show(), setMode(ink::Tool::Chalk);
            break;
        case HotkeyId::HighlighterTool:
            show(), setMode(ink::Tool::Highlighter);
            break;
        case HotkeyId::ArrowTool:
            show(), setMode(ink::Tool::Arrow);
            break;
        case HotkeyId::GlobalUndo:
        case HotkeyId::Undo:
            undo();
            break;
        case HotkeyId::GlobalClear:
        case HotkeyId::ClearAll:
            clear();
            break;
        case HotkeyId::GlobalText:
        case HotkeyId::TextTool:
            show(), setMode(ink::Tool::Text);
            break;
        case HotkeyId::ToggleNotebook:
            show(), features.notebook.toggleNotebook();
            repaintBar();
            break;
        case HotkeyId::Redo:
        case HotkeyId::RedoShift:
            redo();
            break;
        case HotkeyId::Delete:
        case HotkeyId::Backspace:
            deleteLast();
            break;
        case HotkeyId::SavePNG:
            saveScreenOrPage();
            break;
        case HotkeyId::SelectAll:
            // The four clipboard hotkeys map one to one onto ink edit commands.
            inkEditCommand(inkclip::EditCommand::SelectAll);
            break;
        case HotkeyId::Copy:
            inkEditCommand(inkclip::EditCommand::Copy);
            break;
        case HotkeyId::Cut:
            inkEditCommand(inkclip::EditCommand::Cut);
            break;
        case HotkeyId::Paste:
            inkEditCommand(inkclip::EditCommand::Paste);
            break;
        default:
            break;
    }
}

void application::trayMenu() {
    auto item = [](TrayItem i, const char* text) {
        return platform::MenuItem{std::to_underlying(i), text};
    };
    // The popup returns the chosen item's id, which is matched against TrayItem below.
    int chosen = platform_.shell.popupMenu({item(TrayItem::Show, "Mostra Scribolta"),
                                            item(TrayItem::MouseMode, "Mouse normale"),
                                            item(TrayItem::ClearAll, "Cancella tutti i disegni"),
                                            item(TrayItem::Quit, "Chiudi Scribolta")});
    switch (static_cast<TrayItem>(chosen)) {
        case TrayItem::Show:
            show();
            break;
        case TrayItem::MouseMode:
            setMode(ink::Tool::Mouse);
            break;
        case TrayItem::ClearAll:
            clear();
            break;
        case TrayItem::Quit:
            // Quit from the tray takes the same path as a "quit" message from a second copy.
            destroyToolbar();
            break;
        default:
            break;
    }
}

void application::inviteMenu() {
    // Only the two listed choices act; any other result opens nothing.
    int chosen = platform_.shell.popupMenu(
        {{std::to_underlying(InviteItem::Website), "Visit website"},
         {std::to_underlying(InviteItem::Share), "Share with colleagues"}});
    if (chosen == std::to_underlying(InviteItem::Website))
        platform_.shell.openUrl(std::string(kWebsite) + "/");
    if (chosen == std::to_underlying(InviteItem::Share))
        platform_.shell.openUrl(std::string(kWebsite) + "/download?share=1&ref=toolbar");
}

}  // namespace scribolta::shell
