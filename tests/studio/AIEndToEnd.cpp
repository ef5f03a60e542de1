// Drives the local AI manager against a real engine, for scripts/ai-e2e.sh:
// serves the packed engine and the model from the loopback download server
// with a manifest pinned to their true sizes and digests, installs them,
// and asks the engine for a summary.
//
// Usage: ai_e2e_driver RUNTIME.tar.gz MODEL.gguf WORK_FOLDER
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "FakeDownloadServer.h"
#include "TestArchives.h"
#include "studio/AIManager.h"

using namespace scribolta::studio;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string spec(const std::string& url, const std::string& content) {
    return R"({"url":")" + url + R"(","sha256":")" + testing::sha256Hex(content) + R"(","bytes":)" +
           std::to_string(content.size()) + "}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s RUNTIME.tar.gz MODEL.gguf WORK_FOLDER\n", argv[0]);
        return 2;
    }
    std::string runtime = testing::readWholeFile(argv[1]);
    std::string model = testing::readWholeFile(argv[2]);
    std::string work = argv[3];

    testing::FakeDownloadServer server;
    server.serve("/llama-e2e-bin-ubuntu-x64.tar.gz", runtime);
    server.serve("/tiny.gguf", model);
    AIOptions options;
    options.manifestJSON = R"({"runtime":)" +
                           spec(server.url("/llama-e2e-bin-ubuntu-x64.tar.gz"), runtime) +
                           R"(,"model":)" + spec(server.url("/tiny.gguf"), model) +
                           R"(,"modelName":"Tiny e2e","runtimeVersion":"e2e"})";
    auto created = AI::NewAI(work + "/projects", options);
    if (!created) {
        std::fprintf(stderr, "NewAI: %s\n", created.error().text().c_str());
        return 1;
    }
    auto& ai = **created;
    std::mutex logMu;
    std::ofstream engineLog(work + "/engine.log");
    ai.setDiagnostic([&](std::string_view s) {
        std::lock_guard lock(logMu);
        engineLog << s << std::flush;
    });

    auto start = Clock::now();
    if (auto r = ai.Install(); !r) {
        std::fprintf(stderr, "Install: %s\n", r.error().text().c_str());
        return 1;
    }
    std::string lastProgress;
    AIStatus status;
    for (;;) {
        status = ai.Status();
        if (status.progress != lastProgress)
            std::printf("progress: %s\n", (lastProgress = status.progress).c_str());
        if (!status.installing) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("install: %.2f s, ready %s, error \"%s\"\n", secondsSince(start),
                status.ready ? "true" : "false", status.error.c_str());
    if (!status.ready) return 1;

    start = Clock::now();
    auto text = ai.Summarize(
        scribolta::net::Deadline::after(std::chrono::seconds(360)),
        "Riunione di lunedì: il budget va deciso entro venerdì. Marco prepara la bozza del "
        "piano, Giulia controlla i numeri.",
        "bullets", "builtin");
    std::printf("first summary (engine start included): %.2f s\n", secondsSince(start));
    if (!text) {
        std::fprintf(stderr, "Summarize: %s\n", text.error().text().c_str());
        return 1;
    }
    std::printf("summary: %zu bytes: %.200s\n", text->size(), text->c_str());

    start = Clock::now();
    auto again =
        ai.Summarize(scribolta::net::Deadline::after(std::chrono::seconds(360)),
                     "Secondo giro: stessi appunti, motore già avviato.", "actions", "builtin");
    std::printf("second summary: %.2f s, %s\n", secondsSince(start),
                again ? "ok" : again.error().text().c_str());
    ai.Close();
    return again ? 0 : 1;
}
