#pragma once
// Screen capture and the save dialog on X11 and Qt.

#include <memory>

#include "platform/CapturePorts.h"

namespace scribolta::platform::qt {

class ShmGrabber;
class QtNotebookWindow;

class QtScreenGrabber final : public ScreenGrabber {
  public:
    QtScreenGrabber();
    ~QtScreenGrabber() override;
    void settle() override;
    Result<ScreenPixels> grab(const Rect& area) override;

  private:
    std::unique_ptr<ShmGrabber> shm_;
};

class QtSaveDialog final : public SaveDialog {
  public:
    // The notebook's window owns the dialog of its export.
    explicit QtSaveDialog(const QtNotebookWindow& notebook) : notebook_(notebook) {}
    Result<std::string> askSavePath(const SaveDialogRequest& request) override;

  private:
    const QtNotebookWindow& notebook_;
};

}  // namespace scribolta::platform::qt
