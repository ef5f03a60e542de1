// Starting the built-in engine, and summaries through it or through Ollama.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "base/Random.h"
#include "net/HttpClient.h"
#include "studio/AIManager.h"
#include "studio/AISummary.h"
#include "studio/AITexts.h"

namespace scribolta::studio {
namespace {

// Limit for one summary request: 6 minutes.
constexpr auto summaryLimit = std::chrono::seconds(360);
// Each health probe may take 2 seconds to connect and to finish.
constexpr auto healthLimit = std::chrono::seconds(2);

// A port the system has just handed out on loopback, for the engine to take.
Result<std::uint16_t> freeLoopbackPort() {
    // Binding port 0 lets the system pick a free port, which getsockname reads back. The socket is
    // closed before returning, so the engine can bind the port itself.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return failure(std::string("socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd, 1) == 0 &&
              ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // Saved before close, which may overwrite it.
    int err = errno;
    ::close(fd);
    if (!ok) return failure(std::string("listen tcp 127.0.0.1:0: ") + std::strerror(err));
    return ntohs(address.sin_port);
}

// The caller's own end, as the HTTP client words it.
std::optional<std::string> deadlineEnded(const net::Deadline& deadline) {
    // Uses the same wording as Transfer::expired and the HTTP client, so callers see one text for
    // each cause.
    if (deadline.stop.stop_requested()) return "context canceled";
    if (deadline.at && std::chrono::steady_clock::now() >= *deadline.at)
        return "context deadline exceeded";
    return std::nullopt;
}

bool isFollowedRedirect(const net::ClientResponse& response) {
    int s = response.status;
    // A 3xx status counts only when it names a Location.
    return (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) &&
           !response.headers.get("Location").empty();
}

}  // namespace

Result<std::unique_ptr<EngineProcess>> AI::launchEngine(const net::Deadline& deadline,
                                                        std::uint16_t port,
                                                        const std::string& key) {
    std::string runtimePath, modelPath;
    bool serve;
    DiagnosticSink diagnostic;
    std::stop_token closing;
    {
        // Copies the shared settings under the lock, then works without it, so the long loading
        // wait never holds mu_.
        std::lock_guard lock(mu_);
        runtimePath = runtimePath_;
        modelPath = modelPath_;
        serve = serve_;
        diagnostic = diagnostic_;
        // The token lets closing the manager cut the loading wait short.
        closing = engineStart_.get_token();
    }
    // A configured processor count takes precedence; otherwise the hardware count is used.
    unsigned logical = options_.logicalProcessors ? options_.logicalProcessors
                                                  : std::thread::hardware_concurrency();
    std::string threads = std::to_string(engineThreads(logical));
    EngineCommand command;
    command.program = runtimePath;
    if (serve) command.args.push_back("serve");
    // The key travels in the environment: a command line is readable by
    // every local user.
    command.args.insert(command.args.end(),
                        {"--host", "127.0.0.1", "--port", std::to_string(port), "--model",
                         modelPath, "--ctx-size", "8192", "--parallel", "1", "--threads", threads,
                         "--threads-batch", threads, "--n-gpu-layers", "0"});
    std::string folder = std::filesystem::path(runtimePath).parent_path().string();
    command.folder = folder;
    const char* oldLibraryPath = std::getenv("LD_LIBRARY_PATH");
    std::string libraryPath = folder;
    // The runtime's folder comes first, so libraries beside the runtime win. Example: folder F and
    // an existing value OLD give "F:OLD".
    if (oldLibraryPath && *oldLibraryPath) libraryPath += std::string(":") + oldLibraryPath;
    // mergedEnvironment replaces these two names in the inherited environment.
    command.environment = {{"LLAMA_API_KEY", key}, {"LD_LIBRARY_PATH", libraryPath}};

    auto process = EngineProcess::start(command, std::move(diagnostic));
    if (!process) return failure("Motore AI non avviato: " + process.error().text());
    auto engine = std::move(*process);

    net::ClientSettings healthSettings;
    healthSettings.connectTimeout = healthLimit;
    healthSettings.totalTimeout = healthLimit;
    net::HttpClient health(healthSettings);
    net::ClientRequest probe;
    probe.url = "http://127.0.0.1:" + std::to_string(port) + "/health";
    probe.headers.set("Authorization", "Bearer " + key);
    auto loadEnd = std::chrono::steady_clock::now() + options_.loadLimit;
    for (;;) {
        // Waiting for the process to end doubles as the pause between probes.
        if (engine->waitExited(options_.healthInterval))
            return failure(
                "Il motore AI si è fermato. Verifica memoria disponibile e compatibilità del PC");
        if (closing.stop_requested()) return failure(std::string(closingText));
        if (auto ended = deadlineEnded(deadline)) return failure(*ended);
        if (std::chrono::steady_clock::now() >= loadEnd)
            return failure("Il modello impiega troppo a caricarsi. Libera memoria e riprova");
        // The probe obeys closing but not the caller's deadline, which is checked once per round
        // above it; the probe itself is bounded by healthLimit.
        auto answer = health.send(probe, net::Deadline{std::nullopt, closing});
        // Anything other than a 200, including a failed connection, just leads to another round.
        if (answer && answer->status == 200) return engine;
    }
}

Result<void> AI::start(const net::Deadline& deadline) {
    {
        std::lock_guard lock(mu_);
        if (closed_) return failure(std::string(closingText));
        // A running engine is reused, so only the first call pays the startup cost.
        if (!endpoint_.empty()) return {};
        if (!readyLocked())
            return failure(
                "Attiva prima AI locale: scarica il modulo oppure usa Ollama già presente sul PC");
    }
    auto port = TRY(freeLoopbackPort());
    // A new key for each start, so only this program's requests are accepted by this engine.
    std::string key = newHexID();
    // A failed start stops the process as the result goes out of scope.
    auto engine = TRY(launchEngine(deadline, port, key));
    std::lock_guard lock(mu_);
    // Closing may have begun while the engine loaded; the new engine is then stopped instead of
    // stored.
    if (closed_) {
        engine.reset();
        return failure(std::string(closingText));
    }
    cmd_ = std::move(engine);
    endpoint_ = "http://127.0.0.1:" + std::to_string(port);
    key_ = key;
    return {};
}

Result<std::string> AI::Summarize(const net::Deadline& deadline, std::string_view text,
                                  std::string_view mode, std::string_view engine) {
    // Validation happens before runMu_, so bad input fails without waiting behind a running
    // summary.
    std::string_view notes = TRY(checkedNotes(text));
    auto instruction = modeInstruction(mode);
    if (!instruction) return failure("Scegli un tipo di sintesi");
    auto kind = summaryEngine(engine);
    if (!kind) return failure("Motore AI non valido");

    // Only one summary runs at a time.
    std::lock_guard run(runMu_);
    net::ClientRequest request;
    request.method = "POST";
    // Ollama's address by default; the built-in engine replaces it below.
    request.url = options_.ollamaURL;
    request.body = chatRequestBody(*kind, systemMessage(*instruction), userMessage(notes));
    request.maxBodyBytes = maxAnswerBytes;
    request.headers.set("Content-Type", "application/json");
    if (*kind == SummaryEngine::Builtin) {
        TRY(start(deadline));
        // endpoint_ and key_ are read under mu_, which start writes them under.
        std::lock_guard lock(mu_);
        request.url = endpoint_ + "/v1/chat/completions";
        request.headers.set("Authorization", "Bearer " + key_);
    }

    net::ClientSettings settings;
    settings.totalTimeout = summaryLimit;
    net::HttpClient client(settings);
    auto answer = client.send(request, deadline);
    // A redirect answer is turned into an error instead of being used.
    if (answer && isFollowedRedirect(*answer))
        answer =
            failure(request.method + " \"" + request.url + "\": Redirect locale non consentito");
    if (!answer) return failure("AI locale non disponibile: " + answer.error().text());
    if (answer->status != 200)
        return failure("Il motore locale ha risposto HTTP " + std::to_string(answer->status) +
                       ". Con Ollama serve il modello qwen3:4b");
    return summaryFromAnswer(answer->body);
}

}  // namespace scribolta::studio
