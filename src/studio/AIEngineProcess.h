#pragma once
// The engine's process: started without a shell in its own folder, its
// output discarded or handed to a diagnostic sink, watched until it ends,
// and stopped by terminate and then kill.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/Error.h"

namespace scribolta::studio {

// Receives the engine's error output as it arrives, from a thread of its own.
using DiagnosticSink = std::function<void(std::string_view)>;

struct EngineCommand {
    std::string program;
    std::vector<std::string> args;  // without the program's name
    // Set in the engine's environment over the program's own.
    std::vector<std::pair<std::string, std::string>> environment;
    std::string folder;  // working folder
};

class EngineProcess {
  public:
    // Errors carry the system's text.
    static Result<std::unique_ptr<EngineProcess>> start(const EngineCommand& command,
                                                        DiagnosticSink diagnostic);
    ~EngineProcess();  // stops the process
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Whether the process ended within the wait.
    bool waitExited(std::chrono::milliseconds wait);
    // SIGTERM, then SIGKILL when it has not ended after the grace period;
    // returns once it has ended. Idempotent.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    pid_t pid() const { return pid_; }

  private:
    EngineProcess() = default;

    pid_t pid_ = -1;
    std::mutex mu_;
    std::condition_variable exitedCv_;
    bool exited_ = false;  // the one-slot result of the watcher
    std::thread watcher_;
    std::thread errorReader_;
};

}  // namespace scribolta::studio
