#include "shell/Application.h"

#include <algorithm>

#include "shell/Seams.h"
#include "toolbar/ButtonTable.h"

namespace scribolta::shell {

namespace {

struct GlobalHotkey {
    int id;
    platform::Key key;
};

// Ctrl+Alt combinations, registered for the life of the program.
constexpr GlobalHotkey kGlobalHotkeys[] = {
    {1, platform::Key::G},      {2, platform::Key::M},      {3, platform::Key::Digit1},
    {4, platform::Key::Digit2}, {5, platform::Key::Digit3}, {6, platform::Key::Z},
    {7, platform::Key::C},      {8, platform::Key::T},      {9, platform::Key::N},
};

constexpr std::string_view kInitialTitle = "Scribolta Beta 1.9.5 · disegna sullo schermo";

}  // namespace

application::application(platform::Platform& platform) : platform_(platform) {}

void application::applySettings(const settings& loaded) {
    config = loaded;
    isPrivate = config.Private;
    color = static_cast<int>(std::clamp<std::int64_t>(config.Color, 0, 3));
}

Result<void> application::start() {
    auto& bar = platform_.toolbar;
    TRY(loadLogo());

    platform::Point at{config.X, config.Y};
    if (!config.Positioned) at = {platform_.screens.primaryScreenWidth() / 2 - 370, 50};
    bar.create({at.x, at.y, at.x + 480, at.y + 170}, kInitialTitle);

    for (const auto& b : toolbar::toolButtons()) bar.addButton(b.id, b.label);
    for (const auto& b : toolbar::workspaceButtons()) bar.addButton(b.id, b.label);

    // The overlay starts out letting every click through.
    makeClickThrough(true);
    TRY(initExtras(*this));
    layoutStrip();
    TRY(resize());

    mode = ink::Tool::Mouse;
    bar.setChecked(100, true);
    bar.setChecked(120 + color, true);

    TRY(addTips());
    setPrivate(isPrivate);
    platform_.shell.addTrayIcon(kInitialTitle);
    // A combination another program already owns is simply not available.
    for (const auto& h : kGlobalHotkeys)
        (void)platform_.hotkeys.registerHotkey(h.id, platform::Ctrl | platform::Alt, h.key);
    timerId_ = platform_.loop.startTimer(std::chrono::milliseconds(kTimerPeriodMs));

    ready = true;
    installScreenHooks(*this);
    show();
    return {};
}

void application::cleanup() {
    removeScreenHooks(*this);
    closeBeta(*this);
    saveNotebook(*this);
    auto& bar = platform_.toolbar;
    if (bar.exists()) {
        save();
        platform_.shell.removeTrayIcon();
        if (timerId_) platform_.loop.stopTimer(timerId_);
        timerId_ = 0;
        for (int id = 1; id <= 40; ++id) platform_.hotkeys.unregisterHotkey(id);
        bar.destroy();
    }
    platform_.overlay.hide();
    freeBitmap();
}

void application::save() {
    auto& bar = platform_.toolbar;
    if (!bar.exists()) return;
    auto r = bar.rect();
    config.X = r.left;
    config.Y = r.top;
    config.Positioned = true;
    config.Color = color;
    config.Private = isPrivate;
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
