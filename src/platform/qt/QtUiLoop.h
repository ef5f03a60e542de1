#pragma once
// The UI loop on the Qt main thread: queued jobs, timers and the event loop.

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>

#include "platform/Ports.h"

namespace scribolta::platform::qt {

class QtUiLoop final : public UiLoop {
  public:
    explicit QtUiLoop(EventHub& events);
    ~QtUiLoop() override;

    void post(std::function<void()> job) override;
    int startTimer(std::chrono::milliseconds period) override;
    void stopTimer(int timerId) override;
    int run() override;
    void quit(int code) override;

  private:
    EventHub& events_;
    // Jobs are queued on this object, which lives on the UI thread, so they
    // run there whichever thread posted them.
    QObject context_;
    std::map<int, std::unique_ptr<QTimer>> timers_;
    int nextTimerId_ = 1;
    // quit() before run() must still end the next run() at once.
    std::optional<int> pendingExit_;
    bool running_ = false;
};

}  // namespace scribolta::platform::qt
