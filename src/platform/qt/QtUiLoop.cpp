#include "platform/qt/QtUiLoop.h"

#include <QCoreApplication>

namespace scribolta::platform::qt {

QtUiLoop::QtUiLoop(EventHub& events) : events_(events) {}

QtUiLoop::~QtUiLoop() = default;

void QtUiLoop::post(std::function<void()> job) {
    // Qt copies the functor into the queued event; the job runs on the
    // thread of context_ even when posted from a worker.
    QMetaObject::invokeMethod(
        &context_, [job = std::move(job)] { job(); }, Qt::QueuedConnection);
}

int QtUiLoop::startTimer(std::chrono::milliseconds period) {
    int id = nextTimerId_++;
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(period);
    // A coarse timer may drift by a few milliseconds; the ticks drive
    // repaints and polls, never clocks, so the cheaper wake-ups win.
    timer->setTimerType(Qt::CoarseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [this, id] { events_().timerTick(id); });
    timer->start();
    timers_[id] = std::move(timer);
    return id;
}

void QtUiLoop::stopTimer(int timerId) {
    auto it = timers_.find(timerId);
    if (it == timers_.end()) return;
    it->second->stop();
    // The timer may be the one whose tick is running right now.
    it->second.release()->deleteLater();
    timers_.erase(it);
}

int QtUiLoop::run() {
    if (pendingExit_) {
        int code = *pendingExit_;
        pendingExit_.reset();
        return code;
    }
    running_ = true;
    int code = QCoreApplication::exec();
    running_ = false;
    return code;
}

void QtUiLoop::quit(int code) {
    if (running_)
        QCoreApplication::exit(code);
    else
        pendingExit_ = code;
}

}  // namespace scribolta::platform::qt
