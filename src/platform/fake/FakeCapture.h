#pragma once
// In-memory screen capture, save dialog and notebook window for tests.

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/CapturePorts.h"
#include "platform/NotebookWindow.h"

namespace scribolta::platform::fake {

// A screen whose pixels the test paints; every grab is recorded.
class FakeScreenGrabber final : public ScreenGrabber {
  public:
    void settle() override { ++settles; }
    Result<ScreenPixels> grab(const Rect& area) override;

    // The screen in screen pixels, covering `screenArea`.
    Rect screenArea;
    std::vector<std::uint32_t> screen;
    std::string failWith;  // when set, grabs fail with this text
    int settles = 0;
    std::vector<Rect> grabs;
    // Runs inside each grab, to look at the desktop as it is captured.
    std::function<void()> duringGrab;
};

// Answers from a queue: a path, "" for cancel, or an error.
class FakeSaveDialog final : public SaveDialog {
  public:
    Result<std::string> askSavePath(const SaveDialogRequest& request) override;
    std::deque<Result<std::string>> answers;
    std::vector<SaveDialogRequest> asked;
    std::function<void()> whileOpen;
};

class FakeNotebookWindow final : public NotebookWindow {
  public:
    bool create(const Rect& screenRect, std::string_view title, NotebookEvents& events) override;
    bool exists() const override { return events_ != nullptr; }
    void addButton(int id, std::string_view label, const Rect& clientRect) override {
        buttons[id] = {std::string(label), clientRect};
    }
    void show() override { shown = true; }
    void hide() override { shown = false; }
    void bringToFront() override { ++frontRequests; }
    void setTitle(std::string_view t) override { title = t; }
    Size clientSize() const override { return client; }
    // No frame: the client area starts at the window's corner.
    Point clientOrigin() const override { return {rect.left, rect.top}; }
    void invalidate() override { ++invalidations; }
    void setEnabled(bool on) override { enabled = on; }
    void captureMouse() override { captured = true; }
    void releaseMouse() override { captured = false; }

    // The user's side: events as the window would send them.
    NotebookEvents& events() { return *events_; }
    void click(int id) { events_->notebookButton(id); }
    void drag(std::initializer_list<Point> path);
    // What a paint of the client area draws: the picture given and where.
    struct Picture {
        Rect dest;
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
    };
    Picture paint();

    struct Button {
        std::string label;
        Rect rect;
    };
    bool refuseCreate = false;
    Rect rect;
    std::string title;
    std::map<int, Button> buttons;
    Size client{904, 661};  // what a 920 × 700 frame leaves on this desktop
    bool shown = false, enabled = true, captured = false;
    int frontRequests = 0, invalidations = 0, creations = 0;

  private:
    NotebookEvents* events_ = nullptr;
};

}  // namespace scribolta::platform::fake
