#pragma once
// The local AI manager of the studio: installs the engine and the model
// into the "ai" folder of the projects folder after verifying both, starts
// the engine on first use and keeps it running, and makes summaries with it
// or with a local Ollama service.
//
// Routes map onto it as follows: GET /api/ai answers Status(), POST
// /api/ai/install calls Install() and answers 202 with Status(), POST
// /api/ai/summarize calls Summarize() with a 360-second deadline and
// answers {"text": result}. Every method is safe to call from any thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include "base/Error.h"
#include "base/JsonFields.h"
#include "net/Http.h"
#include "studio/AIEngineProcess.h"
#include "studio/AIManifest.h"
#include "studio/AIRuntimeArchive.h"

namespace scribolta::studio {

// What the page shows of the local AI.
struct AIStatus {
    bool ready = false;
    bool installing = false;
    std::string progress;
    std::string error;
    std::string model;
    std::int64_t downloadBytes = 0;
    bool canInstall = true;

    static constexpr auto jsonFields() {
        return std::tuple{json::field("ready", &AIStatus::ready),
                          json::field("installing", &AIStatus::installing),
                          json::field("progress", &AIStatus::progress),
                          json::field("error", &AIStatus::error),
                          json::field("model", &AIStatus::model),
                          json::field("downloadBytes", &AIStatus::downloadBytes),
                          json::field("canInstall", &AIStatus::canInstall)};
    }
};

// Settings that differ only in tests and in the end-to-end check.
struct AIOptions {
    std::string manifestJSON{aiManifestJSON};
    std::string ollamaURL = "http://127.0.0.1:11434/api/chat";
    unsigned logicalProcessors = 0;  // zero: the machine's
    std::chrono::milliseconds loadLimit{120'000};
    std::chrono::milliseconds healthInterval{300};
};

// The engine's threads: one processor is left to the desktop, and more than
// four do not speed up a 4B model on a CPU.
unsigned engineThreads(unsigned logicalProcessors);

class AI {
  public:
    // root is the projects folder; the manager keeps its files in "ai"
    // inside it. Fails only on a manifest that cannot be read.
    static Result<std::unique_ptr<AI>> NewAI(const std::string& root, AIOptions options = {});
    ~AI();  // Close()
    AI(const AI&) = delete;
    AI& operator=(const AI&) = delete;

    AIStatus Status();
    // Starts the installation in the background unless it runs or is not
    // needed; returns at once.
    Result<void> Install();
    Result<std::string> Summarize(const net::Deadline& deadline, std::string_view text,
                                  std::string_view mode, std::string_view engine);
    // Cancels a running installation and stops the engine; waits for both.
    void Close();
    // The sink receives the engine's error output; none discards it.
    void setDiagnostic(DiagnosticSink sink);

    bool ready();
    const std::string& folder() const { return root_; }

  private:
    AI() = default;
    bool readyLocked() const;
    void installTask(std::stop_token stop);
    Result<void> runInstallation(const net::Deadline& deadline, RuntimeFound& found);
    Result<void> start(const net::Deadline& deadline);
    Result<std::unique_ptr<EngineProcess>> launchEngine(const net::Deadline& deadline,
                                                        std::uint16_t port, const std::string& key);

    AIOptions options_;
    AIManifest manifest_;
    std::string root_;
    std::string modelPath_;

    std::mutex mu_;  // every field below
    bool installing_ = false;
    std::string progress_;
    std::string errorText_;
    std::stop_source cancel_;       // the running installation
    std::stop_source engineStart_;  // an engine start waiting for health
    std::jthread installer_;
    std::unique_ptr<EngineProcess> cmd_;
    std::string endpoint_;
    std::string key_;
    std::string runtimePath_;
    bool serve_ = false;
    bool closed_ = false;
    DiagnosticSink diagnostic_;

    std::mutex runMu_;  // held by one summary for its whole run
};

}  // namespace scribolta::studio
