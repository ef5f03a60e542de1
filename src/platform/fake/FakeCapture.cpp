/*
 * Test fakes for capture: a screen grabber that copies from a pixel buffer the test paints, a save
 * dialog that answers from a queue, and a notebook window that passes test-driven clicks, drags
 * and paints to the NotebookEvents given at create(). drag() and paint() dereference events_, so
 * create() must have succeeded first.
 */
#include "platform/fake/FakeCapture.h"

namespace scribolta::platform::fake {

namespace {

// Keeps the one picture a notebook paint draws.
class PictureTaker final : public Painter {
  public:
    // Every drawing call but image() is ignored, and each image() overwrites the picture, so only
    // the last one survives.
    explicit PictureTaker(FakeNotebookWindow::Picture& out) : out_(out) {}
    void fillRect(const Rect&, Rgb) override {}
    void fillRoundRect(const Rect&, int, Rgb, Rgb) override {}
    void roundRectOutline(const Rect&, int, Rgb, int) override {}
    void circle(Point, int, const Rgb*, Rgb) override {}
    void polyline(std::span<const Point>, Rgb, int) override {}
    void text(const Rect&, std::string_view, Rgb, int, Align) override {}
    void image(const Rect& dest, std::span<const std::uint32_t> pixels, int width,
               int height) override {
        out_ = {dest, {pixels.begin(), pixels.end()}, width, height};
    }
    void programIcon(const Rect&) override {}
    void focusRect(const Rect&) override {}

  private:
    FakeNotebookWindow::Picture& out_;
};

}  // namespace

// The hook runs before the failure check, so it runs during failing grabs too. Points outside
// screenArea stay opaque black; with screenArea at left 100, top 50 and 200 wide, point (110, 60)
// reads screen[10 * 200 + 10].
Result<ScreenPixels> FakeScreenGrabber::grab(const Rect& area) {
    grabs.push_back(area);
    if (duringGrab) duringGrab();
    if (!failWith.empty()) return failure(failWith);
    ScreenPixels out;
    out.width = area.width();
    out.height = area.height();
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0xFF000000);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            Point p{area.left + x, area.top + y};
            if (!screenArea.contains(p)) continue;
            out.pixels[static_cast<std::size_t>(y) * out.width + x] =
                screen[static_cast<std::size_t>(p.y - screenArea.top) * screenArea.width() +
                       (p.x - screenArea.left)];
        }
    return out;
}

Result<std::string> FakeSaveDialog::askSavePath(const SaveDialogRequest& request) {
    asked.push_back(request);
    if (whileOpen) whileOpen();
    // An empty queue answers with an empty path, which the header calls cancel.
    if (answers.empty()) return std::string();
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

bool FakeNotebookWindow::create(const Rect& screenRect, std::string_view t,
                                NotebookEvents& events) {
    // The attempt is counted even when refused; a refusal leaves events_ unset, so exists() stays
    // false.
    ++creations;
    if (refuseCreate) return false;
    rect = screenRect;
    title = t;
    events_ = &events;
    return true;
}

void FakeNotebookWindow::drag(std::initializer_list<Point> path) {
    // The first point presses, every later one (the last included) moves with the left button
    // held, and the last also releases; the list must not be empty.
    auto it = path.begin();
    events_->notebookMouseDown(*it);
    for (++it; it != path.end(); ++it) events_->notebookMouseMove(*it, true);
    events_->notebookMouseUp(*(path.end() - 1));
}

FakeNotebookWindow::Picture FakeNotebookWindow::paint() {
    Picture picture;
    PictureTaker taker(picture);
    events_->paintNotebook(taker, client);
    return picture;
}

}  // namespace scribolta::platform::fake
