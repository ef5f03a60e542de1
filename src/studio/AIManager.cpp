/*
 * Installs and tracks the local AI engine and model under "<root>/ai". NewAI parses the manifest
 * and looks for an engine unpacked by an earlier run. Install checks the state under mu_ and
 * starts a jthread for installTask. installTask runs runInstallation without holding the lock,
 * except for short locked progress updates, and then records the outcome under mu_. Status and
 * ready read that state under the same mutex. Close cancels through the stop sources, moves the
 * engine and the installer thread out under the lock, and waits for both after releasing it.
 */
#include "studio/AIManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/Files.h"
#include "studio/AIDownload.h"
#include "studio/AIRuntimeArchive.h"
#include "studio/AITexts.h"

namespace scribolta::studio {
namespace {

// Budget for the whole installation, both downloads and the unpacking included: 2,400 s, that is
// 40 minutes.
constexpr auto installLimit = std::chrono::seconds(2'400);

// stat follows symbolic links, so a link to a program counts as a file by its target.
bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// -1 for a missing or non-regular file never equals a manifest size of zero or more, so
// readyLocked stays false.
std::int64_t fileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

// The Linux release is a tar.gz, the Windows one a ZIP; the kept archive is
// named after what it is.
std::string runtimeArchiveName(const std::string& url) {
    // "x.tgz" and "x.tar.gz" give "runtime.tar.gz"; any other URL, ".zip" included, gives
    // "runtime.zip".
    return url.ends_with(".tar.gz") || url.ends_with(".tgz") ? "runtime.tar.gz" : "runtime.zip";
}

// Uses decimal megabytes: received 1,500,000,000 of 2,500,000,000 shows "1500 MB / 2500 MB".
std::string modelProgress(std::int64_t received, std::int64_t total) {
    char text[96];
    std::snprintf(text, sizeof text, "Modello locale: %.0f MB / %.0f MB",
                  static_cast<double>(received) / 1e6, static_cast<double>(total) / 1e6);
    return text;
}

}  // namespace

// 8 logical processors give 7, capped to 4; 2 give 1; 0 or 1 also give 1.
unsigned engineThreads(unsigned logicalProcessors) {
    unsigned threads = logicalProcessors > 1 ? logicalProcessors - 1 : 1;
    return std::min(threads, 4u);
}

Result<std::unique_ptr<AI>> AI::NewAI(const std::string& root, AIOptions options) {
    std::unique_ptr<AI> ai(new AI());
    std::error_code ec;
    // If absolute() fails, the root is used as given.
    auto absolute = std::filesystem::absolute(root, ec);
    ai->root_ = ((ec ? std::filesystem::path(root) : absolute) / "ai").string();
    // The manifest is parsed before options is moved into options_, because it reads
    // options.manifestJSON.
    ai->manifest_ = TRY(parseAIManifest(options.manifestJSON));
    ai->options_ = std::move(options);
    ai->modelPath_ = ai->root_ + "/qwen3-4b.gguf";
    // The separate server program is preferred over the combined one; the combined one is marked
    // as needing "serve".
    for (auto [name, serve] : {std::pair{"llama-server", false}, std::pair{"llama", true}}) {
        std::string path = ai->root_ + "/runtime/" + name;
        if (isFile(path)) {
            ai->runtimePath_ = path;
            ai->serve_ = serve;
            break;
        }
    }
    return ai;
}

AI::~AI() {
    Close();
}

// Ready only when the model's size matches the manifest exactly, so a partly downloaded model is
// never taken as installed.
bool AI::readyLocked() const {
    return fileSize(modelPath_) == manifest_.Model.Bytes && !runtimePath_.empty() &&
           isFile(runtimePath_);
}

bool AI::ready() {
    std::lock_guard lock(mu_);
    return readyLocked();
}

AIStatus AI::Status() {
    std::lock_guard lock(mu_);
    return AIStatus{
        .ready = readyLocked(),
        .installing = installing_,
        .progress = progress_,
        .error = errorText_,
        .model = manifest_.ModelName,
        .downloadBytes = manifest_.Runtime.Bytes + manifest_.Model.Bytes,
        .canInstall = true,
    };
}

Result<void> AI::Install() {
    std::lock_guard lock(mu_);
    if (closed_) return failure(std::string(closingText));
    // A second call during an installation, or after one has finished, succeeds without starting
    // anything.
    if (installing_ || readyLocked()) return {};
    // Nothing unverifiable is ever fetched, let alone run.
    if (!manifest_.Runtime.pinned() || !manifest_.Model.pinned())
        return failure(std::string(integrityFailedText));
    installing_ = true;
    errorText_.clear();
    // Each installation gets its own stop source, so its token is independent of earlier runs.
    cancel_ = std::stop_source();
    // Any previous thread has already cleared installing_ under mu_ and only has to return, so the
    // join done by jthread's move assignment ends promptly.
    installer_ = std::jthread([this, stop = cancel_.get_token()] { installTask(stop); });
    return {};
}

Result<void> AI::runInstallation(const net::Deadline& deadline, RuntimeFound& found) {
    TRY(ensurePrivateDir(root_));
    {
        std::lock_guard lock(mu_);
        progress_ = "Scarico il motore locale (24 MB)…";
    }
    const auto& runtime = manifest_.Runtime;
    std::string archive = root_ + "/" + runtimeArchiveName(runtime.URL);
    // The archive is verified before it is unpacked, and the model is fetched only after the
    // engine is in place.
    TRY(downloadVerified(deadline, runtime.URL, runtime.SHA256, runtime.Bytes, archive));
    found = TRY(extractRuntime(archive, root_ + "/runtime"));
    const auto& model = manifest_.Model;
    return downloadVerified(deadline, model.URL, model.SHA256, model.Bytes, modelPath_,
                            [this, total = model.Bytes](std::int64_t received) {
                                std::lock_guard lock(mu_);
                                progress_ = modelProgress(received, total);
                            });
}

void AI::installTask(std::stop_token stop) {
    RuntimeFound found;
    // The deadline ends at installLimit or when Close stops cancel_, whichever comes first.
    auto result = runInstallation(net::Deadline::after(installLimit, stop), found);
    std::lock_guard lock(mu_);
    installing_ = false;
    if (!result) {
        errorText_ = result.error().text();
        progress_ = "Installazione non completata. Puoi riprovare.";
        return;
    }
    // The runtime path changes only on success; readyLocked still requires the model's exact size.
    runtimePath_ = found.serverPath;
    serve_ = found.serve;
    progress_ = "AI locale pronta. Il modello resta sul PC.";
}

void AI::setDiagnostic(DiagnosticSink sink) {
    std::lock_guard lock(mu_);
    diagnostic_ = std::move(sink);
}

void AI::Close() {
    std::unique_ptr<EngineProcess> engine;
    std::jthread installer;
    {
        std::lock_guard lock(mu_);
        closed_ = true;
        cancel_.request_stop();
        engineStart_.request_stop();
        engine = std::move(cmd_);
        installer = std::move(installer_);
    }
    // Waited for outside the lock: both take it on their way out.
    if (engine) engine->stop();
    // Joining here lets installTask finish its final locked update before the thread is destroyed.
    if (installer.joinable()) installer.join();
}

}  // namespace scribolta::studio
