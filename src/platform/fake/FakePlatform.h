#pragma once
// An in-memory platform for tests: deterministic, single-threaded except for
// UiLoop::post. Tests inject input through the EventHub and read back what
// the program showed.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Ports.h"
#include "platform/fake/FakeSetup.h"

namespace scribolta::platform::fake {

class FakeUiLoop final : public UiLoop {
  public:
    void post(std::function<void()> job) override;
    int startTimer(std::chrono::milliseconds period) override;
    void stopTimer(int timerId) override;
    // Runs queued jobs until quit() or until nothing is left to run.
    int run() override;
    void quit(int code) override;

    // Runs the jobs queued so far; returns how many ran.
    int runPending();
    bool quitRequested() const { return quit_; }
    std::map<int, std::chrono::milliseconds> timers;

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    int nextTimer_ = 1;
    bool quit_ = false;
    int code_ = 0;
};

class FakeScreens final : public Screens {
  public:
    FakeScreens();
    Rect virtualScreen() override;
    int primaryScreenWidth() override;
    std::vector<Monitor> monitors() override { return list; }
    Point cursorPosition() override { return cursor; }
    std::vector<Monitor> list;  // the first is the primary monitor
    Point cursor;
};

class FakeOverlay final : public OverlayWindow {
  public:
    explicit FakeOverlay(EventHub& events) : events_(events) {}
    Result<void> created() const override;
    void setGeometry(const Rect& r) override { geometry = r; }
    void show() override { shown = true; }
    void hide() override;
    void raise() override { ++raises; }
    void setClickThrough(bool on) override { clickThrough = on; }
    void setCrossCursor(bool on) override { crossCursor = on; }
    void captureMouse() override { captured = true; }
    void releaseMouse() override;
    // Another program takes the pointer: the capture ends and is reported.
    void loseCapture() { releaseMouse(); }
    bool present(std::span<const std::uint32_t> pixels, int width, int height,
                 const Rect& changed) override;

    std::uint32_t pixel(int x, int y) const {
        return screen[static_cast<std::size_t>(y) * width + x];
    }

    Rect geometry;
    bool shown = false, clickThrough = false, crossCursor = false, captured = false;
    int raises = 0;
    bool refusePresent = false;
    std::string creationError;          // set: the window system made no window
    std::vector<std::uint32_t> screen;  // what is on screen now
    int width = 0, height = 0;
    std::vector<Rect> presented;  // the changed rectangle of every present
    int captureLossesReported = 0;

  private:
    EventHub& events_;
};

class FakeToolbar final : public ToolbarWindow {
  public:
    struct Button {
        std::string label;
        Rect rect;
        bool shown = false, checked = false;
        std::string tooltip;
    };

    void create(const Rect& r, std::string_view t) override;
    Result<void> created() const override;
    bool exists() const override { return exists_; }
    void destroy() override { exists_ = false, isShown = false; }
    void setTitle(std::string_view t) override { windowTitle = t; }
    std::string title() const override { return windowTitle; }
    Rect rect() const override { return windowRect; }
    void move(Point p) override;
    void resize(int w, int h) override;
    void show() override { isShown = true; }
    void hide() override { isShown = false; }
    bool shown() const override { return isShown; }
    void raise() override { ++raises; }
    void setRoundShape(int corner) override { roundCorner = corner, keyShape.clear(); }
    void setKeyShape(std::span<const std::uint32_t> pixels, int w, int h) override;
    void setFontPixelHeight(int px) override { fontPixels = px; }
    int dpi() const override { return monitorDpi; }
    void addButton(int id, std::string_view label) override;
    void placeButton(int id, const Rect& r) override { buttons.at(id).rect = r; }
    void showButton(int id, bool s) override { buttons.at(id).shown = s; }
    bool buttonShown(int id) const override { return buttons.at(id).shown; }
    Rect buttonRect(int id) const override { return buttons.at(id).rect; }
    void setChecked(int id, bool c) override { buttons.at(id).checked = c; }
    bool checked(int id) const override { return buttons.at(id).checked; }
    void setTooltip(int id, std::string_view text) override { buttons.at(id).tooltip = text; }
    void repaint() override { ++repaints; }

    bool exists_ = false, isShown = false;
    std::string windowTitle;
    std::string creationError;  // set: the window system made no window
    Rect windowRect;
    int roundCorner = 0, fontPixels = 0, monitorDpi = 96, raises = 0, repaints = 0;
    std::vector<std::uint32_t> keyShape;  // the picture that shapes the window
    int keyShapeWidth = 0, keyShapeHeight = 0;
    std::map<int, Button> buttons;
    std::vector<int> creationOrder;
};

class FakeHotkeys final : public Hotkeys {
  public:
    bool registerHotkey(int id, unsigned modifiers, Key key) override;
    void unregisterHotkey(int id) override;
    std::map<int, std::pair<unsigned, Key>> registered;
    std::vector<int> unregisteredUnknown;  // ids unregistered that were not registered
    std::set<std::pair<unsigned, Key>> ownedElsewhere;
};

class FakeShell final : public Shell {
  public:
    void addTrayIcon(std::string_view tip) override { trayShown = true, trayTip = tip; }
    void removeTrayIcon() override { trayShown = false; }
    int popupMenu(const std::vector<MenuItem>& items) override;
    void tell(std::string_view title, std::string_view text) override {
        told.emplace_back(title, text);
    }
    bool openUrl(std::string_view url) override;

    bool trayShown = false;
    std::string trayTip;
    std::vector<std::vector<MenuItem>> menus;  // every menu shown
    int nextMenuChoice = 0;                    // what the user picks (0: dismissed)
    std::vector<std::pair<std::string, std::string>> told;
    std::vector<std::string> opened;
};

// The note editor: tests type into it and press its buttons.
class FakeTextEditor final : public TextEditorWindow {
  public:
    bool open(const TextEditorForm& f, std::function<void(EditorAnswer)> answered) override;
    std::string text() const override { return field; }
    void close() override;

    // Types at the end of the field as a keyboard would: what goes beyond
    // the field's limit is refused.
    void type(std::string_view typed);
    // Presses a button (closing the window is Cancel).
    void press(EditorAnswer answer);

    bool isOpen = false;
    bool refuseOpen = false;  // the window system cannot make the window
    int opened = 0;
    TextEditorForm form;
    std::string field;

  private:
    std::function<void(EditorAnswer)> answered_;
};

// A clipboard shared by the program and the "other programs" of a test.
class FakeClipboard final : public Clipboard {
  public:
    Result<void> write(std::vector<ClipboardItem> items) override;
    Result<std::optional<ClipboardItem>> read(std::span<const std::string_view> formats) override;

    // The data of one format, or null.
    const std::vector<std::uint8_t>* find(std::string_view format) const;

    std::vector<ClipboardItem> items;
    bool busy = false;  // reads and writes fail as when another program holds it
    int writes = 0;
};

// The per-user lock and channel that copies of the program share; one per
// simulated user session.
class FakeInstanceHub {
  public:
    struct Owner {
        EventHub* events;
        UiLoop* loop;
    };
    std::optional<Owner> owner;
    std::vector<std::string> delivered;
    bool lockFails = false;
};

class FakeInstance final : public Instance {
  public:
    FakeInstance(FakeInstanceHub& hub, EventHub& events, UiLoop& loop)
        : hub_(hub), events_(events), loop_(loop) {}
    Result<State> acquire() override;
    bool sendToRunning(std::string_view message) override;
    void release() override;

  private:
    FakeInstanceHub& hub_;
    EventHub& events_;
    UiLoop& loop_;
    bool owner_ = false;
};

// One simulated desktop with every port.
class FakePlatform {
  public:
    explicit FakePlatform(FakeInstanceHub& hub);
    Platform& ports() { return ports_; }
    PlatformEvents& events() { return hub_(); }

    EventHub hub_;
    FakeUiLoop loop;
    FakeScreens screens;
    FakeOverlay overlay;
    FakeToolbar toolbar;
    FakeHotkeys hotkeys;
    FakeShell shell;
    FakeInstance instance;
    FakeTextEditor textEditor;
    FakeClipboard clipboard;
    FakeProgramSetup setup;

  private:
    Platform ports_;
};

}  // namespace scribolta::platform::fake
