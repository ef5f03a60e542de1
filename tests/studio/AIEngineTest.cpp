/*
 * Tests how the AI manager produces summaries: engineThreads' sizing, the checks Summarize makes
 * before starting anything, the launch and lifetime of the built-in engine, and the Ollama path.
 * EngineFixture copies the program at FAKE_ENGINE_PATH into projects/ai/runtime, together with a
 * canned answer and a model file. It then builds an AI whose manifest matches those model bytes,
 * so no download is needed. The fixture steers that program through control files in its folder
 * and reads back the arguments, environment, request and starts it records there. FakeOllama is a
 * loopback HTTP server that returns a configurable reply and keeps the last request.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include "AITestManager.h"
#include "base/Random.h"
#include "net/HttpClient.h"
#include "net/HttpServer.h"
#include "studio/AISummary.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::studio {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::ErrorStartsWith;
using scribolta::testing::Succeeds;
using scribolta::testing::TempDir;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view notes =
    "Riunione del lunedì: decidere il budget, Marco prepara la bozza.";
// Canned engine reply. The expected summaries show that the think block and the leading blank
// lines are stripped, leaving only the bullet lines.
constexpr std::string_view answer =
    "<think>\nDevo riassumere.\n</think>\n\n\n- Budget da decidere\n- Marco: bozza";

// Lines of a file; a file that cannot be opened gives an empty list, so a missing record reads as
// zero entries.
std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

net::Deadline aMinute() {
    return net::Deadline::after(std::chrono::minutes(1));
}

// A manager whose installation is in place, with the stand-in engine as its
// server program.
struct EngineFixture : ::testing::Test {
    TempDir dir;
    std::string model = "tiny model bytes";
    // Initialized after dir, which is declared first, so dir.file already has its folder.
    std::string runtimeDir = dir.file("projects/ai/runtime");

    // Writes the program under the given name, the answer and a model that matches the manifest
    // byte for byte, so the manager finds an installation in place. logicalProcessors defaults to
    // 2, which gives one engine thread.
    std::unique_ptr<AI> installedAI(AIOptions options = {},
                                    const std::string& program = "llama-server") {
        std::filesystem::create_directories(runtimeDir);
        // Overwriting lets a test install again into a folder that already holds the program.
        std::filesystem::copy_file(FAKE_ENGINE_PATH, runtimeDir + "/" + program,
                                   std::filesystem::copy_options::overwrite_existing);
        testing::writeWholeFile(runtimeDir + "/answer.txt", std::string(answer));
        testing::writeWholeFile(dir.file("projects/ai/qwen3-4b.gguf"), model);
        options.manifestJSON =
            testing::manifestJSON({"http://127.0.0.1:9/r", "r"}, {"http://127.0.0.1:9/m", model});
        if (!options.logicalProcessors) options.logicalProcessors = 2;
        auto ai = AI::NewAI(dir.file("projects"), options);
        EXPECT_TRUE(ai.has_value());
        return ai ? std::move(*ai) : nullptr;
    }
    // Writes a control file into the runtime folder that the engine program reads to change how it
    // behaves.
    void steer(const std::string& name, const std::string& value) {
        testing::writeWholeFile(runtimeDir + "/" + name, value);
    }
    // The engine adds one line per launch, so the count of lines is the number of starts.
    std::vector<std::string> starts() { return lines(runtimeDir + "/starts.txt"); }
};

// Logical processors minus one, at least 1 and at most 4: 0, 1 and 2 give 1, 3 gives 2, and 5, 6
// or 16 are capped at 4.
TEST(EngineThreads, LeaveOneProcessorAndUseAtMostFour) {
    const std::pair<unsigned, unsigned> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2},
                                                   {5, 4}, {6, 4}, {16, 4}};
    for (auto [logical, threads] : cases) EXPECT_EQ(engineThreads(logical), threads) << logical;
}

// A fresh AI with nothing installed still checks text, mode and engine first; the last case passes
// all three and is refused only because no engine is available.
TEST(SummarizeChecks, RefuseBeforeAnyEngineIsStarted) {
    TempDir dir;
    auto ai = AI::NewAI(dir.path());
    ASSERT_THAT(ai, Succeeds());
    struct Case {
        std::string_view text, mode, engine, error;
    };
    const Case cases[] = {
        {"abcd", "bullets", "builtin",
         "Aggiungi o seleziona delle note testuali. Cerchi e frecce da soli non sono testo"},
        {notes, "list", "builtin", "Scegli un tipo di sintesi"},
        {notes, "brief", "openai", "Motore AI non valido"},
        {notes, "actions", "builtin",
         "Attiva prima AI locale: scarica il modulo oppure usa Ollama già presente sul PC"},
    };
    for (const auto& c : cases)
        EXPECT_THAT((*ai)->Summarize(aMinute(), c.text, c.mode, c.engine), ErrorIs(c.error))
            << c.error;
}

TEST_F(EngineFixture, StartsTheEngineOnceWithItsCommandLineAndTheKeyInItsEnvironment) {
    // The engine starts out reporting unhealthy, so Summarize has to wait for health before it
    // sends the request.
    steer("unhealthy", "3");
    std::mutex sinkMu;
    std::string diagnostics;
    auto ai = installedAI();
    // The sink may be called while the engine runs, so writes and the final read go through
    // sinkMu.
    ai->setDiagnostic([&](std::string_view s) {
        std::lock_guard lock(sinkMu);
        diagnostics += s;
    });
    auto text =
        ai->Summarize(aMinute(), "\n  " + std::string(notes) + "  \n", "bullets", "builtin");
    ASSERT_THAT(text, Succeeds());
    EXPECT_EQ(*text, "- Budget da decidere\n- Marco: bozza");

    auto args = lines(runtimeDir + "/args.txt");
    // The port is chosen by the manager, so the test copies it from the arguments before comparing
    // the rest exactly.
    ASSERT_EQ(args.size(), 17u);
    std::string port = args[4];
    EXPECT_THAT(args,
                ElementsAreArray(
                    {runtimeDir + "/llama-server", std::string("--host"), std::string("127.0.0.1"),
                     std::string("--port"), port, std::string("--model"),
                     dir.file("projects/ai/qwen3-4b.gguf"), std::string("--ctx-size"),
                     std::string("8192"), std::string("--parallel"), std::string("1"),
                     std::string("--threads"), std::string("1"), std::string("--threads-batch"),
                     std::string("1"), std::string("--n-gpu-layers"), std::string("0")}));
    // The key arrives only through the environment, as the first line, and never on the command
    // line. The library path begins with the runtime folder, so the engine can load libraries
    // unpacked next to it.
    auto environment = lines(runtimeDir + "/environment.txt");
    ASSERT_EQ(environment.size(), 2u);
    std::string key = environment[0].substr(std::string("LLAMA_API_KEY=").size());
    EXPECT_TRUE(isHexID(key)) << key;
    EXPECT_THAT(args, Not(::testing::Contains(key)));
    EXPECT_THAT(environment[1], ::testing::StartsWith("LD_LIBRARY_PATH=" + runtimeDir));
    // The request the engine received must match byte for byte what chatRequestBody builds for the
    // built-in engine with the bullets instruction.
    EXPECT_EQ(testing::readWholeFile(runtimeDir + "/request.json"),
              chatRequestBody(SummaryEngine::Builtin, systemMessage(*modeInstruction("bullets")),
                              userMessage(notes)));

    // The running engine serves the next summary without a new start.
    EXPECT_THAT(ai->Summarize(aMinute(), notes, "brief", "builtin"), Succeeds());
    EXPECT_EQ(starts().size(), 1u);
    // Close stops the engine before the captured diagnostics are checked.
    ai->Close();
    std::lock_guard lock(sinkMu);
    EXPECT_THAT(diagnostics, HasSubstr("fake engine: loading model"));
}

// With only the combined program named llama in the folder, "serve" is inserted as the first
// argument, which shifts every argument by one. The thread counts therefore sit at indexes 13 and
// 15 instead of 12 and 14, and 16 processors give 4.
TEST_F(EngineFixture, TheCombinedProgramGetsServeAndSixteenProcessorsGiveFourThreads) {
    auto ai = installedAI(AIOptions{.logicalProcessors = 16}, "llama");
    ASSERT_THAT(ai->Summarize(aMinute(), notes, "actions", "builtin"), Succeeds());
    auto args = lines(runtimeDir + "/args.txt");
    ASSERT_GE(args.size(), 17u);
    EXPECT_EQ(args[1], "serve");
    EXPECT_EQ(args[13], "4");
    EXPECT_EQ(args[15], "4");
}

// Both calls arrive while the engine is still unhealthy; a single recorded start shows that the
// second waits for the engine the first one launched.
TEST_F(EngineFixture, TwoSummariesAtOnceStartOneEngine) {
    steer("unhealthy", "4");
    auto ai = installedAI();
    auto first = std::async(std::launch::async,
                            [&] { return ai->Summarize(aMinute(), notes, "bullets", "builtin"); });
    auto second = std::async(std::launch::async,
                             [&] { return ai->Summarize(aMinute(), notes, "brief", "builtin"); });
    EXPECT_THAT(first.get(), Succeeds());
    EXPECT_THAT(second.get(), Succeeds());
    EXPECT_EQ(starts().size(), 1u);
}

TEST_F(EngineFixture, AStartThatFailsStopsTheEngineAndTellsWhy) {
    struct Case {
        std::string label;
        std::string steerFile, steerValue;
        std::chrono::milliseconds deadline;
        bool close;
        std::string error;
    };
    // With loadLimit at 1.5 s: an engine that exits at 200 ms gives the stopped text, and one
    // never healthy hits the load limit. A 900 ms request deadline runs out before that limit. A
    // Close at 700 ms comes while the start is still waiting.
    const std::vector<Case> cases = {
        {"exits while loading", "exit-after-ms", "200", std::chrono::minutes(1), false,
         "Il motore AI si è fermato. Verifica memoria disponibile e compatibilità del PC"},
        {"never healthy", "never-healthy", "", std::chrono::minutes(1), false,
         "Il modello impiega troppo a caricarsi. Libera memoria e riprova"},
        {"request deadline", "never-healthy", "", std::chrono::milliseconds(900), false,
         "context deadline exceeded"},
        {"program closing", "never-healthy", "", std::chrono::minutes(1), true,
         "Scribolta si sta chiudendo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh runtime folder per case keeps earlier control files and records from leaking
        // into the next case.
        std::filesystem::remove_all(runtimeDir);
        std::filesystem::create_directories(runtimeDir);
        // Never healthy, so that only the case's own ending can end the wait.
        steer("never-healthy", "");
        steer(c.steerFile, c.steerValue);
        auto ai = installedAI(AIOptions{.loadLimit = std::chrono::milliseconds(1500)});
        auto started = std::chrono::steady_clock::now();
        auto pending = std::async(std::launch::async, [&] {
            return ai->Summarize(net::Deadline::after(c.deadline), notes, "bullets", "builtin");
        });
        if (c.close) {
            // The 700 ms sleep lets the start begin waiting for health, well before the 1.5 s load
            // limit, so Close interrupts a pending start.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            ai->Close();
        }
        EXPECT_THAT(pending.get(), ErrorIs(c.error));
        // Every ending, including the load limit, must come back well within eight seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
        // The engine is gone: its port no longer answers.
        auto args = lines(runtimeDir + "/args.txt");
        ASSERT_GE(args.size(), 5u);
        net::HttpClient probe(net::ClientSettings{});
        net::ClientRequest health;
        health.url = "http://127.0.0.1:" + args[4] + "/health";
        // No answer on the port the engine was given shows that its process was stopped on each of
        // these failures.
        EXPECT_FALSE(probe.send(health, net::Deadline::after(std::chrono::seconds(2))).has_value());
    }
}

TEST_F(EngineFixture, AProgramThatCannotRunIsReported) {
    auto ai = installedAI();
    // Taking away the execute bit makes the launch fail; the error carries the system's own text
    // after a fixed prefix.
    std::filesystem::permissions(
        runtimeDir + "/llama-server",
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_THAT(ai->Summarize(aMinute(), notes, "bullets", "builtin"),
                ErrorIs("Motore AI non avviato: Permission denied"));
}

// A stand-in for Ollama: answers every request as told and keeps what it got.
struct FakeOllama {
    // Guards last and reply, which the handler reads and writes on the server's thread while the
    // test changes the reply.
    std::mutex mu;
    net::Request last;
    net::Response reply;
    std::unique_ptr<net::Server> server;

    FakeOllama() {
        // Port 0 lets the system pick a free port. If listen fails, server stays null, and the
        // test asserts it first.
        auto s = net::Server::listen("127.0.0.1:0", {}, [this](net::Request& request) {
            std::lock_guard lock(mu);
            last = request;
            return reply;
        });
        if (s) server = std::move(*s);
    }
    std::string url() const { return "http://" + server->localAddress() + "/api/chat"; }
};

TEST(SummarizeWithOllama, SendsItsBodyAndReadsItsAnswer) {
    FakeOllama ollama;
    ASSERT_TRUE(ollama.server);
    TempDir dir;
    auto ai = AI::NewAI(dir.path(), AIOptions{.ollamaURL = ollama.url()});
    ASSERT_THAT(ai, Succeeds());

    struct Case {
        std::string label;
        int status;
        std::string body;
        std::string location;
        std::string expected;  // the text, or the error after "!"
    };
    // An expected value of "!" alone accepts any error; the answer over a mebibyte is only
    // required to fail, whatever the text.
    const std::vector<Case> cases = {
        {"answer", 200,
         R"({"message":{"role":"assistant","content":"<think></think>\n\n- uno"},"done":true})", "",
         "- uno"},
        {"empty answer", 200, R"({"message":{"content":"  \n"}})", "",
         "!Il modello non ha prodotto una sintesi. Riduci gli appunti e riprova"},
        {"model missing", 404, R"({"error":"model 'qwen3:4b' not found"})", "",
         "!Il motore locale ha risposto HTTP 404. Con Ollama serve il modello qwen3:4b"},
        {"redirect", 307, "", "http://192.0.2.1/api/chat",
         "!AI locale non disponibile: POST \"" + ollama.url() +
             "\": Redirect locale non consentito"},
        {"answer over a mebibyte", 200,
         R"({"message":{"content":")" + std::string(1 << 20, 'a') + R"("}})", "", "!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        {
            std::lock_guard lock(ollama.mu);
            // The reply is reset first, so a Location header from an earlier case cannot carry
            // over.
            ollama.reply = {};
            ollama.reply.status = c.status;
            ollama.reply.body = c.body;
            if (!c.location.empty()) ollama.reply.headers.set("Location", c.location);
        }
        auto text = (*ai)->Summarize(aMinute(), notes, "brief", "ollama");
        if (c.expected == "!")
            EXPECT_FALSE(text.has_value());
        else if (c.expected.starts_with("!"))
            EXPECT_THAT(text, ErrorIs(c.expected.substr(1)));
        else
            EXPECT_EQ(text, c.expected);
    }
    // last holds the final case's request: a JSON POST with no Authorization header, whose body is
    // the Ollama form of the brief request.
    std::lock_guard lock(ollama.mu);
    EXPECT_EQ(ollama.last.method, "POST");
    EXPECT_EQ(ollama.last.headers.get("Content-Type"), "application/json");
    EXPECT_FALSE(ollama.last.headers.has("Authorization"));
    EXPECT_EQ(ollama.last.body,
              chatRequestBody(SummaryEngine::Ollama, systemMessage(*modeInstruction("brief")),
                              userMessage(notes)));
}

TEST(SummarizeWithOllama, AnOllamaThatDoesNotRunIsUnavailable) {
    std::string url;
    {
        FakeOllama gone;
        url = gone.url();
    }
    TempDir dir;
    auto ai = AI::NewAI(dir.path(), AIOptions{.ollamaURL = url});
    ASSERT_THAT(ai, Succeeds());
    EXPECT_THAT((*ai)->Summarize(aMinute(), notes, "bullets", "ollama"),
                ErrorStartsWith("AI locale non disponibile: POST \"" + url + "\": "));
}

}  // namespace
}  // namespace scribolta::studio
