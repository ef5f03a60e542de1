// Drives the local AI against a real engine through the studio's HTTP API,
// as the studio page does, for scripts/ai-e2e.sh: serves the packed engine
// and the model from the loopback download server with a manifest pinned to
// their true sizes and digests, signs in to a studio server, installs them
// and asks the engine for summaries.
//
// Usage: ai_e2e_driver RUNTIME.tar.gz MODEL.gguf WORK_FOLDER
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "FakeDownloadServer.h"
#include "TestArchives.h"
#include "base/JsonMapping.h"
#include "base/JsonWriter.h"
#include "net/HttpClient.h"
#include "studio/AIManager.h"
#include "studio/App.h"
#include "studio/LocalAIService.h"

using namespace scribolta;
using namespace scribolta::studio;
using Steady = std::chrono::steady_clock;

namespace {

// Elapsed time on the steady clock in fractional seconds, for the timing lines printed below.
double secondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// Manifest entry pinned to the exact served content. For a 10-byte body it gives
// {"url":"…","sha256":"<hex digest>","bytes":10}, so the manager's integrity checks pass on the
// loopback files.
std::string spec(const std::string& url, const std::string& content) {
    return R"({"url":")" + url + R"(","sha256":")" + testing::sha256Hex(content) + R"(","bytes":)" +
           std::to_string(content.size()) + "}";
}

// A browser signed in to the studio: its cookie, and the headers the gate
// asks of every change.
class Browser {
  public:
    // base_ is the studio's own origin; it serves both as the prefix of every request and as the
    // Origin header sent with changes.
    explicit Browser(const App& app) : base_("http://" + app.address()), token_(app.token()) {}

    // Opens the start URL once and keeps only the name=value part of Set-Cookie: "a=b; Path=/"
    // becomes "a=b". If there is no ';' the whole header is kept. An answer without the header
    // leaves the cookie empty, and signIn fails with the status.
    bool signIn(const std::string& startURL) {
        net::ClientRequest request;
        request.url = startURL;
        auto r = client_.send(request);
        if (!r) return fail("/start", r.error().text());
        std::string cookie(r->headers.get("Set-Cookie"));
        cookie_ = cookie.substr(0, cookie.find(';'));
        if (cookie_.empty())
            return fail("/start", "no cookie, status " + std::to_string(r->status));
        return true;
    }

    // The answer's body when the status is `expected`, else nothing (reported).
    std::optional<std::string> call(const std::string& method, const std::string& path,
                                    int expected, std::optional<std::string> body = {}) {
        net::ClientRequest request;
        request.method = method;
        request.url = base_ + path;
        request.body = std::move(body);
        request.headers.set("Cookie", cookie_);
        // Only changes carry Origin, the CSRF token and a JSON content type; GET requests send
        // just the cookie.
        if (method != "GET") {
            request.headers.set("Origin", base_);
            request.headers.set("X-Scribolta-CSRF", token_);
            request.headers.set("Content-Type", "application/json");
        }
        // The long limit keeps a slow first summary on a real engine from being cut short; that
        // call includes starting the engine.
        auto r = client_.send(request, net::Deadline::after(std::chrono::seconds(400)));
        // The comma operator reports the failure first and then yields nullopt, since fail returns
        // bool.
        if (!r) return fail(path, r.error().text()), std::nullopt;
        if (r->status != expected)
            return fail(path, std::to_string(r->status) + ": " + r->body), std::nullopt;
        return r->body;
    }

  private:
    // Prints where and why on stderr, and returns false so that signIn can return its result
    // directly.
    bool fail(const std::string& what, const std::string& why) {
        std::fprintf(stderr, "%s: %s\n", what.c_str(), why.c_str());
        return false;
    }

    net::HttpClient client_{net::ClientSettings{}};
    std::string base_, token_, cookie_;
};

// Request body for /api/ai/summarize, with text and mode appended as JSON strings and the engine
// fixed to builtin.
std::string summarizeBody(std::string_view text, std::string_view mode) {
    std::string out = R"({"text":)";
    json::appendString(out, text);
    out += R"(,"mode":)";
    json::appendString(out, mode);
    return out + R"(,"engine":"builtin"})";
}

}  // namespace

// Exit code 2 means wrong usage and 1 means a failed step; 0 is returned only when the second
// summary succeeds.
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
    // Pinning both entries to the bytes actually served makes the install take the same verified
    // path as a real download.
    AIOptions aiOptions;
    aiOptions.manifestJSON = R"({"runtime":)" +
                             spec(server.url("/llama-e2e-bin-ubuntu-x64.tar.gz"), runtime) +
                             R"(,"model":)" + spec(server.url("/tiny.gguf"), model) +
                             R"(,"modelName":"Tiny e2e","runtimeVersion":"e2e"})";
    // The AI manager and the App share this root, so the studio finds the installation the manager
    // writes under it.
    std::string root = work + "/projects";
    auto ai = AI::NewAI(root, aiOptions);
    if (!ai) {
        std::fprintf(stderr, "NewAI: %s\n", ai.error().text().c_str());
        return 1;
    }
    // Engine output is written through logMu and flushed after each piece, so engine.log holds
    // everything up to an abrupt end.
    std::mutex logMu;
    std::ofstream engineLog(work + "/engine.log");
    (*ai)->setDiagnostic([&](std::string_view s) {
        std::lock_guard lock(logMu);
        engineLog << s << std::flush;
    });
    Options options;
    options.Root = root;
    // The App takes the manager over through LocalAIService, so the later HTTP calls reach this
    // very instance.
    options.AI = std::make_shared<LocalAIService>(std::move(*ai));
    auto app = App::New(std::move(options));
    if (!app) {
        std::fprintf(stderr, "App: %s\n", app.error().text().c_str());
        return 1;
    }

    Browser browser(**app);
    if (!browser.signIn((*app)->startURL(true))) return 1;

    auto start = Steady::now();
    // The install request only starts the work (202); the loop below polls its state.
    if (!browser.call("POST", "/api/ai/install", 202, "{}")) return 1;
    std::string lastProgress;
    AIStatus status;
    // Polls every 50 ms until installing is false, and prints each progress text once, when it
    // changes.
    for (;;) {
        auto body = browser.call("GET", "/api/ai", 200);
        if (!body) return 1;
        auto decoded = json::decode<AIStatus>(*body);
        if (!decoded) {
            std::fprintf(stderr, "/api/ai: %s: %s\n", decoded.error().text().c_str(),
                         body->c_str());
            return 1;
        }
        status = *decoded;
        if (status.progress != lastProgress)
            std::printf("progress: %s\n", (lastProgress = status.progress).c_str());
        if (!status.installing) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("install: %.2f s, ready %s, error \"%s\"\n", secondsSince(start),
                status.ready ? "true" : "false", status.error.c_str());
    // The loop ends on success or failure alike; ready tells which.
    if (!status.ready) return 1;

    start = Steady::now();
    // The first summary also pays for starting the engine and loading the model, so its time is
    // printed apart from the second.
    auto answer = browser.call(
        "POST", "/api/ai/summarize", 200,
        summarizeBody("Riunione di lunedì: il budget va deciso entro venerdì. Marco prepara la "
                      "bozza del piano, Giulia controlla i numeri.",
                      "bullets"));
    std::printf("first summary (engine start included): %.2f s\n", secondsSince(start));
    if (!answer) return 1;
    std::printf("summary: %zu bytes: %.300s\n", answer->size(), answer->c_str());

    start = Steady::now();
    // With the engine already running, this time shows the cost of a single request.
    auto again =
        browser.call("POST", "/api/ai/summarize", 200,
                     summarizeBody("Secondo giro: stessi appunti, motore già avviato.", "actions"));
    std::printf("second summary: %.2f s, %s\n", secondsSince(start), again ? "ok" : "failed");
    if (again) std::printf("summary: %zu bytes: %.300s\n", again->size(), again->c_str());
    (*app)->Close();
    return again ? 0 : 1;
}
