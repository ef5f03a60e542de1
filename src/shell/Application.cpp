/*
 * Starts and stops the desktop program's application record. start confirms the overlay exists,
 * then builds the toolbar and its buttons, the extras, the layout, the tools, the tips, the tray,
 * the hotkeys and the timer. Only after all that does it mark the record ready, lend it to
 * tracking and the shared view, and show it. cleanup closes features first and saves the toolbar's
 * position while its window still exists. destroyToolbar only asks the loop to quit, so that
 * cleanup can run afterwards.
 */
#include "shell/Application.h"

#include <algorithm>

#include "toolbar/ButtonTable.h"
#include "toolbar/CaseSheet.h"

namespace scribolta::shell {

namespace {

constexpr std::string_view kInitialTitle = "Scribolta Beta 1.9.5 · disegna sullo schermo";

}  // namespace

application::application(platform::Platform& platform, Features features, const Clock& clock)
    : features(features), platform_(platform), clock_(clock) {}

void application::applySettings(const settings& loaded) {
    config = loaded;
    isPrivate = config.Private;
    // Any theme but "case" means the flat bar. save writes an empty theme for it.
    flat = config.Theme != "case";
    // The stored colour is clamped to the four palette entries, so 7 becomes 3 and -1 becomes 0.
    color = static_cast<int>(std::clamp<std::int64_t>(config.Color, 0, 3));
}

Result<void> application::start() {
    auto& bar = platform_.toolbar;
    TRY(loadLogo());
    if (auto made = platform_.overlay.created(); !made)
        return failure("maschera trasparente: " + made.error().text());

    platform::Point at{config.X, config.Y};
    // Without a saved position, the bar's left edge goes 370 pixels left of the primary screen's
    // middle, 50 pixels from the top. On a 1920-pixel screen that puts it at x 590.
    if (!config.Positioned) at = {platform_.screens.primaryScreenWidth() / 2 - 370, 50};
    // The bar's first rectangle is 480 by 170 pixels from that point.
    bar.create({at.x, at.y, at.x + 480, at.y + 170}, kInitialTitle);
    if (auto made = bar.created(); !made) return failure("barra strumenti: " + made.error().text());

    for (const auto& b : toolbar::toolButtons()) bar.addButton(toolbar::idOf(b.id), b.label);
    for (const auto& b : toolbar::workspaceButtons()) bar.addButton(toolbar::idOf(b.id), b.label);

    // The overlay starts out letting every click through.
    makeClickThrough(true);
    TRY(initExtras());
    layoutStrip();
    TRY(resize());

    mode = ink::Tool::Mouse;
    bar.setChecked(toolbar::idOf(toolbar::CommandId::Mouse), true);
    bar.setChecked(toolbar::idOf(toolbar::colorButton(color)), true);

    TRY(addTips());
    setPrivate(isPrivate);
    platform_.shell.addTrayIcon(kInitialTitle);
    // A combination another program already owns is simply not available.
    for (const auto& h : kGlobalHotkeys)
        if (platform_.hotkeys.registerHotkey(idOf(h.id), h.modifiers, h.key))
            globalHotkeys_.push_back(h.id);
    // The timer ticks every kTimerPeriodMs, 33 ms. Its id is kept so that cleanup can stop it.
    timerId_ = platform_.loop.startTimer(std::chrono::milliseconds(kTimerPeriodMs));

    // ready is set only once the windows, hotkeys and timer exist, just before tracking and the
    // shared view receive the record.
    ready = true;
    features.tracking.installScreenHooks(*this);
    features.shared.attachDesk(*this);
    show();
    return {};
}

// The case sheet is kept for every later layout; the editor and the
// notebook prepare their own windows.
Result<void> application::initExtras() {
    caseSheet = TRY(toolbar::decodeCaseSheet());
    // Text notes start before the notebook. A failure in either ends start-up with that error.
    TRY(features.text.start(*this));
    TRY(features.notebook.start(*this));
    return {};
}

void application::cleanup() {
    // Screen hooks and the shared session are closed, and the notebook saved, before the toolbar
    // is touched.
    features.tracking.removeScreenHooks();
    features.shared.closeBeta();
    features.notebook.saveNotebook();
    auto& bar = platform_.toolbar;
    if (bar.exists()) {
        // Saving comes first, while the toolbar window can still report its rectangle.
        save();
        platform_.shell.removeTrayIcon();
        if (timerId_) platform_.loop.stopTimer(timerId_);
        timerId_ = 0;
        // Only the hotkeys that registration accepted are released.
        for (HotkeyId id : globalHotkeys_) platform_.hotkeys.unregisterHotkey(idOf(id));
        globalHotkeys_.clear();
        registerDrawingHotkeys(false);
        bar.destroy();
    }
    // The overlay is hidden and its bitmap freed even when the toolbar window is already gone.
    platform_.overlay.hide();
    freeBitmap();
}

void application::save() {
    auto& bar = platform_.toolbar;
    // Without a toolbar window nothing is written, so the last stored position survives.
    if (!bar.exists()) return;
    auto r = bar.rect();
    config.X = r.left;
    config.Y = r.top;
    // Positioned makes the next start use this position instead of the default one.
    config.Positioned = true;
    config.Color = color;
    config.Private = isPrivate;
    config.Theme = flat ? "" : "case";
    (void)storeSettings(config);
}

void application::destroyToolbar() {
    // The toolbar window stays until clean-up has saved its position; the
    // loop ends once.
    if (closing) return;
    closing = true;
    platform_.loop.quit(0);
}

}  // namespace scribolta::shell
