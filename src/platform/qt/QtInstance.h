#pragma once
// One running copy per user: a lock file in the user data folder and a
// local socket on which the owner hears later copies.

#include <QLocalServer>
#include <QLockFile>
#include <memory>

#include "platform/Ports.h"

namespace scribolta::platform::qt {

class QtInstance final : public Instance {
  public:
    explicit QtInstance(EventHub& events);
    ~QtInstance() override;

    Result<State> acquire() override;
    bool sendToRunning(std::string_view message) override;
    void release() override;

    // The socket path for the current user and environment.
    static Result<std::string> socketPath();
    // Whether a live process holds the lock; it lets it go only once it
    // has saved everything on its way out.
    static bool lockHeldElsewhere();

  private:
    void accept();

    EventHub& events_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace scribolta::platform::qt
