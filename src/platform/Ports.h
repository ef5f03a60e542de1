#pragma once
// The ports through which the desktop side reaches the windowing system.
// Each is named after what the desktop features need; platform/qt implements
// them on Qt and xcb, platform/fake in memory for tests. All calls happen on
// the UI thread except UiLoop::post, which any thread may call.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "platform/Geometry.h"
#include "platform/Painter.h"

namespace scribolta::platform {

// ---- events: what the platform tells the desktop ----

enum class TrayClick { Left, Right };

class PlatformEvents {
  public:
    virtual ~PlatformEvents() = default;

    virtual void timerTick(int /*timerId*/) {}
    virtual void displayChanged() {}
    virtual void instanceMessage(const std::string& /*message*/) {}
    virtual void hotkey(int /*id*/) {}
    virtual void trayClicked(TrayClick) {}

    // Toolbar window.
    virtual void command(int /*id*/) {}
    virtual void toolbarMoved() {}
    virtual void toolbarCloseRequested() {}
    virtual void dpiChanged(const Rect& /*suggested*/) {}
    virtual void paintToolbar(Painter&, const Rect& /*client*/) {}
    virtual void drawButton(int /*id*/, Painter&, const Rect& /*item*/, bool /*pressed*/,
                            bool /*focus*/) {}
    // True where a press may drag the whole toolbar (client coordinates).
    virtual bool isCaption(Point) { return true; }
    // The left button on the toolbar where it is not a caption: the press
    // (client and screen pixels), the moves while it is held and its
    // release (screen pixels).
    virtual void toolbarMouseDown(Point /*client*/, Point /*screen*/) {}
    virtual void toolbarMouseMove(Point /*screen*/) {}
    virtual void toolbarMouseUp(Point /*screen*/) {}

    // Overlay window, in overlay client pixels.
    virtual void overlayMouseDown(Point) {}
    virtual void overlayMouseMove(Point, bool /*leftDown*/) {}
    virtual void overlayMouseUp(Point) {}
    // The overlay's mouse capture ended (see OverlayWindow::captureMouse).
    virtual void overlayCaptureLost() {}
    virtual void overlayWheel(Point, int /*delta*/, bool /*horizontal*/) {}
};

// Where a platform implementation delivers its events: the desktop attaches
// itself once at start; until then events go nowhere.
class EventHub {
  public:
    void attach(PlatformEvents* target) { target_ = target; }
    PlatformEvents& operator()() { return target_ ? *target_ : nowhere_; }

  private:
    PlatformEvents* target_ = nullptr;
    PlatformEvents nowhere_;
};

// ---- ports ----

class UiLoop {
  public:
    virtual ~UiLoop() = default;
    // Queues a job for the UI thread; safe from any thread.
    virtual void post(std::function<void()> job) = 0;
    virtual int startTimer(std::chrono::milliseconds period) = 0;
    virtual void stopTimer(int timerId) = 0;
    // Runs until quit(); returns the exit code.
    virtual int run() = 0;
    virtual void quit(int code) = 0;
};

struct Monitor {
    Rect bounds;
    Rect workArea;
    int dpi = 96;
};

class Screens {
  public:
    virtual ~Screens() = default;
    // The bounding rectangle of all monitors, in screen pixels.
    virtual Rect virtualScreen() = 0;
    virtual int primaryScreenWidth() = 0;
    virtual std::vector<Monitor> monitors() = 0;
    // Where the mouse pointer is, in screen pixels.
    virtual Point cursorPosition() = 0;
};

class OverlayWindow {
  public:
    virtual ~OverlayWindow() = default;
    // Whether the window system made the window; when it did not, the reason
    // in its own words.
    virtual Result<void> created() const { return {}; }
    virtual void setGeometry(const Rect& screenRect) = 0;
    virtual void show() = 0;  // without activating
    virtual void hide() = 0;
    virtual void raise() = 0;
    virtual void setClickThrough(bool on) = 0;
    virtual void setCrossCursor(bool on) = 0;
    // Sends every mouse event to the overlay until the capture ends. While
    // the overlay holds the capture, releaseMouse() and hide() end it and
    // report that through PlatformEvents::overlayCaptureLost() before they
    // return; a capture that anything else ends (another program grabbing
    // the pointer) is reported the same way as soon as the platform learns
    // of it. Without a capture neither call reports anything.
    virtual void captureMouse() = 0;
    virtual void releaseMouse() = 0;
    // Shows premultiplied 0xAARRGGBB pixels (width x height, rows from the
    // top); only `changed` differs from what was presented before. False
    // when the window system refused the update.
    virtual bool present(std::span<const std::uint32_t> pixels, int width, int height,
                         const Rect& changed) = 0;
};

class ToolbarWindow {
  public:
    virtual ~ToolbarWindow() = default;
    virtual void create(const Rect& screenRect, std::string_view title) = 0;
    // Whether the window system made the window that create() asked for;
    // when it did not, the reason in its own words.
    virtual Result<void> created() const { return {}; }
    virtual bool exists() const = 0;
    virtual void destroy() = 0;
    virtual void setTitle(std::string_view title) = 0;
    virtual std::string title() const = 0;
    virtual Rect rect() const = 0;  // screen pixels
    virtual void move(Point topLeft) = 0;
    virtual void resize(int width, int height) = 0;
    virtual void show() = 0;  // without activating
    virtual void hide() = 0;
    virtual bool shown() const = 0;
    virtual void raise() = 0;
    // Rounded window shape with the given corner size; 0 removes the shape.
    virtual void setRoundShape(int corner) = 0;
    // The shape of a picture of the window's size (0xAARRGGBB, rows from
    // the top): its pixels of exactly 0xFF010001 are cut out of the window
    // and let clicks through to what is below. Empty removes the shape.
    // Each of the two shapes replaces the other.
    virtual void setKeyShape(std::span<const std::uint32_t> pixels, int width, int height) = 0;
    virtual void setFontPixelHeight(int pixels) = 0;
    // The monitor scale of the toolbar in dots per inch; 0 when unknown.
    virtual int dpi() const = 0;

    virtual void addButton(int id, std::string_view label) = 0;
    virtual void placeButton(int id, const Rect& clientRect) = 0;
    virtual void showButton(int id, bool shown) = 0;
    virtual bool buttonShown(int id) const = 0;
    virtual Rect buttonRect(int id) const = 0;
    virtual void setChecked(int id, bool checked) = 0;
    virtual bool checked(int id) const = 0;
    virtual void setTooltip(int id, std::string_view text) = 0;
    // Repaints the window and every button.
    virtual void repaint() = 0;
};

enum class Key {
    G,
    M,
    Digit1,
    Digit2,
    Digit3,
    Z,
    C,
    T,
    N,
    Escape,
    Y,
    Delete,
    Backspace,
    S,
    A,
    X,
    V
};
enum Modifier : unsigned { Ctrl = 1, Alt = 2, Shift = 4 };

class Hotkeys {
  public:
    virtual ~Hotkeys() = default;
    // False when the combination is not available (another program owns it).
    virtual bool registerHotkey(int id, unsigned modifiers, Key key) = 0;
    virtual void unregisterHotkey(int id) = 0;
};

struct MenuItem {
    int id;
    std::string text;
};

class Shell {
  public:
    virtual ~Shell() = default;
    virtual void addTrayIcon(std::string_view tip) = 0;
    virtual void removeTrayIcon() = 0;
    // A modal menu at the cursor; the chosen id, or 0 when dismissed.
    virtual int popupMenu(const std::vector<MenuItem>& items) = 0;
    // A modal message box with an information icon and one OK button.
    virtual void tell(std::string_view title, std::string_view text) = 0;
    virtual bool openUrl(std::string_view url) = 0;
};

// One running copy per user. The owner listens for messages from later
// copies: "show", "quit" and "link <address>".
class Instance {
  public:
    virtual ~Instance() = default;
    enum class State { Owner, OtherRunning };
    virtual Result<State> acquire() = 0;
    // Delivers a message to the running copy; false when none listens.
    virtual bool sendToRunning(std::string_view message) = 0;
    virtual void release() = 0;
};

// The small window in which the user types a text note.
struct TextEditorForm {
    std::string title;
    std::string prompt;  // the line above the text field
    std::string insertLabel;
    std::string cancelLabel;
    int maxLength = 0;  // of the field, in UTF-16 units
};

enum class EditorAnswer { Insert, Cancel };

class TextEditorWindow {
  public:
    virtual ~TextEditorWindow() = default;
    // Opens the editor with an empty field, modal to the program's other
    // windows, in front with the keyboard focus in the field. `answered`
    // runs on the UI thread for each button pressed (closing the window
    // counts as Cancel); the editor stays open until close(). False when
    // the window cannot be made.
    virtual bool open(const TextEditorForm& form, std::function<void(EditorAnswer)> answered) = 0;
    // The field's text as UTF-8.
    virtual std::string text() const = 0;
    virtual void close() = 0;
};

// The system clipboard. A format is a MIME type, or a private name.
inline constexpr std::string_view kClipboardText = "text/plain;charset=utf-8";

struct ClipboardItem {
    std::string format;
    std::vector<std::uint8_t> data;
};

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's content with all these formats at once.
    // Error "Appunti occupati: riprova" when the clipboard cannot be taken.
    virtual Result<void> write(std::vector<ClipboardItem> items) = 0;
    // The first of `formats` (in that order of preference) that the
    // clipboard offers, with its data; none when it offers none of them.
    // Error "Appunti occupati: riprova" when the clipboard's owner does not
    // answer in time.
    virtual Result<std::optional<ClipboardItem>> read(
        std::span<const std::string_view> formats) = 0;
};

class ProgramSetup;

// Everything the desktop needs, handed to it at start.
struct Platform {
    EventHub& events;
    UiLoop& loop;
    Screens& screens;
    OverlayWindow& overlay;
    ToolbarWindow& toolbar;
    Hotkeys& hotkeys;
    Shell& shell;
    Instance& instance;
    TextEditorWindow& textEditor;
    Clipboard& clipboard;
    // Installing and removing the program; none where the platform cannot.
    ProgramSetup* setup = nullptr;
};

}  // namespace scribolta::platform
