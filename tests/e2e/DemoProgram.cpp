// A small program on the real platform ports, standing in for the desktop
// shell in the end-to-end harness until the shell is part of the build. It
// behaves as the program does in the harness's cases: a toolbar, Ctrl+Alt+1
// to draw red squares where the mouse drags, Esc back to the mouse,
// Ctrl+Alt+Z to undo, Ctrl+Alt+G to hide and show the toolbar, one copy per
// user with "--quit", and the toolbar's position in "settings.json".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Files.h"
#include "platform/qt/QtPlatform.h"

namespace {

using namespace scribolta::platform;

constexpr std::uint32_t kRed = 0xFFFF4155;
constexpr std::uint32_t kFill = 0x01000000;
// Each point is painted as a square from p − 4 to p + 4 with the right and bottom edges excluded,
// so 8 × 8 pixels.
constexpr int kHalf = 4;

// kEscape is registered only while drawing, so Esc is not taken from other windows otherwise.
enum HotkeyId { kToggleBar = 1, kMouse = 2, kChalk = 3, kUndo = 6, kEscape = 20 };

// Receives platform callbacks for hotkeys, instance messages, toolbar painting and overlay mouse
// input. It keeps the points of each stroke and a pixel buffer the size of the virtual screen,
// which it presents to the overlay.
class Demo : public PlatformEvents {
  public:
    explicit Demo(Platform& p) : p_(p) {}

    // The overlay covers the whole virtual screen and starts click-through, so clicks reach the
    // windows below until drawing is turned on. The return value is the event loop's exit code.
    int run() {
        screen_ = p_.screens.virtualScreen();
        // Casting before multiplying keeps width × height from overflowing int.
        pixels_.assign(static_cast<std::size_t>(screen_.width()) * screen_.height(), 0);
        p_.overlay.setGeometry(screen_);
        p_.overlay.setClickThrough(true);
        render();
        p_.overlay.show();

        int x = p_.screens.primaryScreenWidth() / 2 - 370, y = 50;
        p_.toolbar.create({x, y, x + 400, y + 92}, "Scribolta · demo");
        p_.toolbar.addButton(100, "Mouse");
        p_.toolbar.placeButton(100, {162, 10, 195, 46});
        p_.toolbar.setRoundShape(12);
        p_.toolbar.show();
        p_.toolbar.raise();

        p_.hotkeys.registerHotkey(kToggleBar, Ctrl | Alt, Key::G);
        p_.hotkeys.registerHotkey(kMouse, Ctrl | Alt, Key::M);
        p_.hotkeys.registerHotkey(kChalk, Ctrl | Alt, Key::Digit1);
        p_.hotkeys.registerHotkey(kUndo, Ctrl | Alt, Key::Z);
        return p_.loop.run();
    }

    void hotkey(int id) override {
        if (id == kToggleBar) p_.toolbar.shown() ? p_.toolbar.hide() : p_.toolbar.show();
        if (id == kChalk) setDrawing(true);
        if (id == kMouse || id == kEscape) setDrawing(false);
        // Undo removes the last stroke and repaints every remaining one, since squares of
        // different strokes may overlap.
        if (id == kUndo && !strokes_.empty()) {
            strokes_.pop_back();
            render();
        }
    }

    void instanceMessage(const std::string& message) override {
        if (message == "show") p_.toolbar.show();
        if (message == "quit") {
            // The toolbar position is saved before the loop quits.
            save();
            p_.loop.quit(0);
        }
    }

    void command(int id) override {
        if (id == 100) setDrawing(false);
    }

    void paintToolbar(Painter& painter, const Rect& client) override {
        painter.fillRect(client, {23, 28, 37});
    }
    void drawButton(int, Painter& painter, const Rect& item, bool pressed, bool) override {
        painter.fillRect(item, pressed ? Rgb{64, 76, 98} : Rgb{235, 241, 251});
    }

    void overlayMouseDown(Point at) override {
        if (!drawing_) return;
        strokes_.emplace_back();
        // Capturing the mouse keeps the move and up events coming to the overlay until release.
        p_.overlay.captureMouse();
        addPoint(at);
    }
    void overlayMouseMove(Point at, bool left) override {
        if (left && drawing_ && !strokes_.empty()) addPoint(at);
    }
    void overlayMouseUp(Point at) override {
        if (drawing_ && !strokes_.empty()) addPoint(at);
        // Capture is released on every button-up, even when not drawing.
        p_.overlay.releaseMouse();
    }

  private:
    void setDrawing(bool on) {
        drawing_ = on;
        // In drawing mode the overlay stops letting clicks through so it gets the mouse. The
        // overlay is raised and then the toolbar, so the toolbar stays on top.
        p_.overlay.setClickThrough(!on);
        p_.overlay.setCrossCursor(on);
        if (on)
            p_.hotkeys.registerHotkey(kEscape, 0, Key::Escape);
        else
            p_.hotkeys.unregisterHotkey(kEscape);
        render();
        p_.overlay.raise();
        p_.toolbar.raise();
    }

    void addPoint(Point at) {
        std::vector<Point>& stroke = strokes_.back();
        Point from = stroke.empty() ? at : stroke.back();
        // Steps equal the larger axis distance, at least 1, so consecutive squares are at most 1
        // px apart. From (10, 10) to (13, 11) this gives 3 steps and the points (11, 10), (12, 10)
        // and (13, 11). On the first point from equals at, so at is added once.
        int steps = std::max({1, std::abs(at.x - from.x), std::abs(at.y - from.y)});
        Rect changed;
        for (int i = 1; i <= steps; ++i) {
            Point p{from.x + (at.x - from.x) * i / steps, from.y + (at.y - from.y) * i / steps};
            stroke.push_back(p);
            changed = changed.united(square(p));
        }
        // Only the rectangle of the newly painted squares is presented.
        p_.overlay.present(pixels_, screen_.width(), screen_.height(), changed);
    }

    Rect square(Point p) {
        // Clipping to the buffer keeps squares near the edge from writing outside pixels_. The
        // clipped rectangle is what is returned for presenting.
        Rect r = Rect{p.x - kHalf, p.y - kHalf, p.x + kHalf, p.y + kHalf}.intersected(
            {0, 0, screen_.width(), screen_.height()});
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels_[static_cast<std::size_t>(y) * screen_.width() + x] = kRed;
        return r;
    }

    void render() {
        // The background value depends on the mode, and then every stroke is painted again on top
        // of it.
        std::fill(pixels_.begin(), pixels_.end(), drawing_ ? kFill : 0);
        for (auto& stroke : strokes_)
            for (Point p : stroke) square(p);
        p_.overlay.present(pixels_, screen_.width(), screen_.height(),
                           {0, 0, screen_.width(), screen_.height()});
    }

    void save() {
        Rect r = p_.toolbar.rect();
        std::string json = "{\n  \"X\": " + std::to_string(r.left) +
                           ",\n  \"Y\": " + std::to_string(r.top) +
                           ",\n  \"Positioned\": true,\n  \"Color\": 0,\n  \"Private\": true\n}";
        // Nothing is written if the user folder cannot be had, and a failed replace is ignored.
        if (auto dir = scribolta::ensureUserDir())
            (void)scribolta::replaceFile(*dir + "/settings.json", json);
    }

    Platform& p_;
    Rect screen_;
    std::vector<std::uint32_t> pixels_;
    std::vector<std::vector<Point>> strokes_;
    bool drawing_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    // The arguments are copied before the platform object is built from argc and argv.
    std::vector<std::string> args(argv + 1, argv + argc);
    scribolta::platform::qt::QtPlatform platform(argc, argv);
    Platform& ports = platform.ports();
    for (const std::string& arg : args)
        if (arg == "--quit") {
            // "--quit" anywhere in the arguments only asks the running copy to quit, without
            // taking the single-instance lock.
            ports.instance.sendToRunning("quit");
            return 0;
        }
    auto state = ports.instance.acquire();
    if (!state) {
        std::fprintf(stderr, "%s\n", state.error().text().c_str());
        return 1;
    }
    if (*state == Instance::State::OtherRunning) {
        // A second copy asks the first to show its toolbar and exits.
        ports.instance.sendToRunning("show");
        return 0;
    }
    Demo demo(ports);
    ports.events.attach(&demo);
    int code = demo.run();
    // The handler is detached before demo goes out of scope.
    ports.events.attach(nullptr);
    ports.instance.release();
    return code;
}
