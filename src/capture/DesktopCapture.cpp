/*
 * Runs one screen save for SaveSteps: the UI is put away, the desktop captured, a path chosen and
 * the file written, after which the saved ink is cleared. SaveRestore ties endSaving and the reset
 * of running_ to every exit, and each path that shows a message calls now() first, so the UI is
 * back before the message.
 */
#include "capture/DesktopCapture.h"

#include <chrono>
#include <string>

#include "capture/Screenshot.h"

namespace scribolta::capture {

namespace {

// Ends the save exactly once: explicitly before a message, or on any other
// way out.
class SaveRestore {
  public:
    SaveRestore(SaveSteps& steps, bool& running) : steps_(steps), running_(running) {}
    ~SaveRestore() { now(); }
    SaveRestore(const SaveRestore&) = delete;
    SaveRestore& operator=(const SaveRestore&) = delete;
    void now() {
        if (done_) return;
        done_ = true;
        running_ = false;
        steps_.endSaving();
    }

  private:
    SaveSteps& steps_;
    bool& running_;
    bool done_ = false;
};

constexpr std::string_view kNotSaved = "Immagine non salvata: ";

}  // namespace

void DesktopCapture::saveScreenPNG(SaveSteps& steps) {
    // A second call while one is in progress returns without touching steps.
    if (running_) return;
    running_ = true;
    steps.beginSaving();
    // Created right after beginSaving, so any return from here on ends the save.
    SaveRestore restore(steps, running_);
    steps.commitCurrentStroke();
    steps.returnToMouse();
    steps.hideToolbar();
    grabber_.settle();

    auto png = captureDesktopPNG(screens_, grabber_);
    if (!png) {
        restore.now();
        shell_.tell(kMessageTitle, std::string(kNotSaved) + png.error().text());
        return;
    }
    auto path = choosePNGPath(dialog_, platform::DialogOwner::Toolbar,
                              std::chrono::system_clock::to_time_t(clock_.now()));
    if (!path) {
        restore.now();
        shell_.tell(kMessageTitle, path.error().text());
        return;
    }
    // An empty path without an error ends the save through the destructor and shows no message.
    if (path->empty()) return;
    if (auto written = writePNGFile(*path, *png); !written) {
        restore.now();
        shell_.tell(kMessageTitle, std::string(kNotSaved) + written.error().text());
        return;
    }
    // The ink is cleared while saving is still in effect; the status appears only after the UI is
    // restored.
    steps.clearVisibleInk();
    restore.now();
    steps.showStatus("PNG salvato. Segni della schermata puliti: " + *path);
}

}  // namespace scribolta::capture
