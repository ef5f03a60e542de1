/*
 * Tests installation by the AI manager. Install starts a background task that fetches the runtime
 * archive and then the model named in the manifest from a FakeDownloadServer, and unpacks the
 * server program. Its state is read through Status. InstallFixture serves a fake runtime archive
 * and a 2.6 MB model pinned by a test manifest; settled polls Status until installing turns false.
 * Cases cover the built-in manifest, a single install and detection of an existing one, a second
 * press and a Close during a stalled model download, a retry after a digest failure, the error
 * text of each failing step, and how ready judges a prepared folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "AITestManager.h"
#include "base/JsonMapping.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::studio {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::Succeeds;
using scribolta::testing::TempDir;
using testing::FakeFile;

constexpr std::string_view integrity = "Controllo integrità non superato: il file non verrà usato";
constexpr std::string_view failedProgress = "Installazione non completata. Puoi riprovare.";
constexpr std::string_view readyProgress = "AI locale pronta. Il modello resta sul PC.";

// Waits for the installation task to end.
AIStatus settled(AI& ai) {
    // At most 400 polls 50 ms apart, about 20 s. After that it records a failure and returns the
    // last status, so a hung task does not block the test.
    for (int i = 0; i < 400; ++i) {
        auto status = ai.Status();
        if (!status.installing) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the installation did not end";
    return ai.Status();
}

// Full paths of entries starting with ".download-", the partial files a cancelled fetch must not
// leave behind.
std::vector<std::string> partialDownloads(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with(".download-"))
            names.push_back(e.path().string());
    return names;
}

// Permission bits only (st_mode & 0777); a failed stat gives 0, so a missing path can never match
// 0700.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

struct InstallFixture : ::testing::Test {
    TempDir dir;
    testing::FakeDownloadServer server;
    std::string runtime = testing::fakeRuntimeArchive(dir.path());
    std::string model = std::string(2'621'440, 'm');  // 2.6 MB
    // Members initialize in declaration order, so dir, server, runtime and model all exist before
    // the manifest is built from them.
    std::string manifest = testing::manifestJSON({server.url("/runtime.tar.gz"), runtime},
                                                 {server.url("/model"), model});

    std::unique_ptr<AI> newAI() {
        auto ai = AI::NewAI(dir.file("projects"), AIOptions{.manifestJSON = manifest});
        EXPECT_TRUE(ai.has_value());
        return ai ? std::move(*ai) : nullptr;
    }
    std::string aiFile(const std::string& name) { return dir.file("projects/ai/" + name); }
};

TEST(AIManifest, TheBuiltInManifestHasAnUnpinnedRuntimeSoNothingIsFetched) {
    TempDir dir;
    auto ai = AI::NewAI(dir.file("projects"));
    ASSERT_THAT(ai, Succeeds());
    auto status = (*ai)->Status();
    // The built-in manifest reports a known model and download size but is not ready; Install is
    // refused with the integrity text because its runtime entry is not pinned.
    EXPECT_EQ(
        json::encode(status).value_or(""),
        R"({"ready":false,"installing":false,"progress":"","error":"","model":"Qwen3-4B Q4_K_M",)"
        R"("downloadBytes":2497280256,"canInstall":true})");
    EXPECT_THAT((*ai)->Install(), ErrorIs(integrity));
    EXPECT_FALSE((*ai)->Status().installing);
    // The refusal comes before any folder is created under projects.
    EXPECT_FALSE(std::filesystem::exists(dir.file("projects/ai")));

    auto parsed = parseAIManifest(aiManifestJSON);
    ASSERT_THAT(parsed, Succeeds());
    EXPECT_EQ(parsed->Model.Bytes, 2'497'280'256);
    EXPECT_EQ(parsed->Model.SHA256,
              "7485fe6f11af29433bc51cab58009521f205840f5b4ae3a32fa7f92e8534fdf5");
    EXPECT_EQ(parsed->RuntimeVersion, "b11867");
    EXPECT_FALSE(parsed->Runtime.pinned());
}

TEST_F(InstallFixture, InstallsOnceAndThenHasNothingToDo) {
    server.serve("/runtime.tar.gz", runtime);
    server.serve("/model", model);
    auto ai = newAI();
    // Before anything is fetched, downloadBytes is the sum of both manifest entries.
    EXPECT_EQ(ai->Status().downloadBytes, static_cast<std::int64_t>(runtime.size() + model.size()));
    ASSERT_THAT(ai->Install(), Succeeds());
    auto status = settled(*ai);
    EXPECT_TRUE(status.ready);
    EXPECT_EQ(status.progress, readyProgress);
    EXPECT_EQ(status.error, "");
    // The ai folder and the server program both end with mode 0700, owner only.
    EXPECT_EQ(modeOf(dir.file("projects/ai")), 0700u);
    EXPECT_EQ(modeOf(aiFile("runtime/llama-server")), 0700u);
    EXPECT_EQ(testing::readWholeFile(aiFile("runtime.tar.gz")), runtime);
    EXPECT_EQ(std::filesystem::file_size(aiFile("qwen3-4b.gguf")), model.size());
    EXPECT_FALSE(std::filesystem::exists(aiFile("runtime/README.md")));

    // Ready: pressing install again does nothing.
    ASSERT_THAT(ai->Install(), Succeeds());
    EXPECT_FALSE(ai->Status().installing);
    EXPECT_EQ(server.requests("/runtime.tar.gz"), 1);
    EXPECT_EQ(server.requests("/model"), 1);

    // A new manager finds the installation; deleting the model undoes it.
    auto again = newAI();
    EXPECT_TRUE(again->ready());
    std::filesystem::remove(aiFile("qwen3-4b.gguf"));
    EXPECT_FALSE(again->ready());
}

TEST_F(InstallFixture, PressingInstallTwiceStartsOneInstallationAndCloseCancelsIt) {
    server.serve("/runtime.tar.gz", runtime);
    // The model stalls after 1 MiB, which keeps the task running while the second press and Close
    // are tested.
    server.serve("/model",
                 FakeFile{std::make_shared<const std::string>(model), 200, std::nullopt, 1 << 20});
    auto ai = newAI();
    ASSERT_THAT(ai->Install(), Succeeds());
    ASSERT_THAT(ai->Install(), Succeeds());
    ASSERT_TRUE(server.waitStalled(std::chrono::seconds(20)));
    // Progress can lag the stall, so the test waits up to 2 s for the text showing 1 MiB of the
    // 2.5 MiB model as "1 MB / 3 MB".
    for (int i = 0; i < 100 && ai->Status().progress != "Modello locale: 1 MB / 3 MB"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto status = ai->Status();
    EXPECT_TRUE(status.installing);
    EXPECT_EQ(status.progress, "Modello locale: 1 MB / 3 MB");
    EXPECT_EQ(server.requests("/runtime.tar.gz"), 1);
    EXPECT_EQ(server.requests("/model"), 1);

    // By the time Close returns, the task has ended: not installing, the cancel reason in error,
    // no partial or model file. Later Install calls are refused.
    ai->Close();
    status = ai->Status();
    EXPECT_FALSE(status.installing);
    EXPECT_FALSE(status.ready);
    EXPECT_EQ(status.progress, failedProgress);
    EXPECT_EQ(status.error, "GET \"" + server.url("/model") + "\": context canceled");
    EXPECT_THAT(partialDownloads(dir.file("projects/ai")), ::testing::IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(aiFile("qwen3-4b.gguf")));
    EXPECT_THAT(ai->Install(), ErrorIs("Scribolta si sta chiudendo"));
}

// A model with one changed byte fails its digest and is not kept. The retry fetches only the model
// again (2 requests) and reuses the runtime already verified (1 request).
TEST_F(InstallFixture, AFailedInstallationCanBeRetriedAndFetchesOnlyWhatIsMissing) {
    std::string changed = model;
    changed[100] = 'x';
    server.serve("/runtime.tar.gz", runtime);
    server.serve("/model", changed);
    auto ai = newAI();
    ASSERT_THAT(ai->Install(), Succeeds());
    auto status = settled(*ai);
    EXPECT_FALSE(status.ready);
    EXPECT_EQ(status.error, integrity);
    EXPECT_EQ(status.progress, failedProgress);
    EXPECT_FALSE(std::filesystem::exists(aiFile("qwen3-4b.gguf")));

    server.serve("/model", model);
    ASSERT_THAT(ai->Install(), Succeeds());
    status = settled(*ai);
    EXPECT_TRUE(status.ready);
    EXPECT_EQ(status.error, "");
    EXPECT_EQ(server.requests("/runtime.tar.gz"), 1);
    EXPECT_EQ(server.requests("/model"), 2);
}

// A runtime failure ends the task before the model is requested, which is why /model stays at
// zero.
TEST_F(InstallFixture, EachFailingStepEndsTheInstallationWithItsText) {
    struct Case {
        std::string label;
        FakeFile runtimeFile;
        std::string error;
    };
    auto body = [](std::string s) { return std::make_shared<const std::string>(std::move(s)); };
    std::string noServer = dir.file("no-server.tar.gz");
    // An archive holding only a library, served with its own digest, so it passes verification but
    // lacks a server program.
    testing::writeArchive(noServer, testing::ArchiveFormat::TarGz,
                          {testing::file("bin/libllama.so", "lib")});
    std::string noServerBytes = testing::readWholeFile(noServer);
    const std::vector<Case> cases = {
        {"status",
         {body(runtime), 503},
         "Download non disponibile (HTTP 503). Riprova dalla rete consentita"},
        {"length", {body(runtime + "x")}, "Dimensione download diversa da quella prevista"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir root;
        testing::FakeDownloadServer s;
        s.serve("/runtime.tar.gz", c.runtimeFile);
        auto ai = AI::NewAI(root.path(), AIOptions{.manifestJSON = testing::manifestJSON(
                                                       {s.url("/runtime.tar.gz"), runtime},
                                                       {s.url("/model"), model})});
        ASSERT_THAT(ai, Succeeds());
        ASSERT_THAT((*ai)->Install(), Succeeds());
        auto status = settled(**ai);
        EXPECT_EQ(status.error, c.error);
        EXPECT_EQ(status.progress, failedProgress);
        EXPECT_EQ(s.requests("/model"), 0);
    }
    // A verified archive without a server program.
    TempDir root;
    testing::FakeDownloadServer s;
    s.serve("/runtime.tar.gz", noServerBytes);
    auto ai = AI::NewAI(root.path(), AIOptions{.manifestJSON = testing::manifestJSON(
                                                   {s.url("/runtime.tar.gz"), noServerBytes},
                                                   {s.url("/model"), model})});
    ASSERT_THAT(ai, Succeeds());
    ASSERT_THAT((*ai)->Install(), Succeeds());
    EXPECT_EQ(settled(**ai).error, "Motore AI non presente nel pacchetto verificato");
}

TEST(AIFolder, FindsAnInstalledServerAndPrefersItOverTheCombinedProgram) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        bool ready;
    };
    // A regular file named llama-server or llama makes the folder ready; folders with those names
    // do not count, nor does llama.exe.
    const std::vector<Case> cases = {
        {{"runtime/llama-server"}, {}, true},
        {{"runtime/llama"}, {}, true},
        {{}, {"runtime/llama-server"}, false},
        {{}, {"runtime/llama-server", "runtime/llama"}, false},
        {{"runtime/llama.exe"}, {}, false},
    };
    std::string model = "0123456789";
    std::string manifest =
        testing::manifestJSON({"http://127.0.0.1:9/r", "r"}, {"http://127.0.0.1:9/m", model});
    for (const auto& c : cases) {
        TempDir root;
        std::filesystem::create_directories(root.file("ai/runtime"));
        for (const auto& f : c.files) testing::writeWholeFile(root.file("ai/" + f), "x");
        for (const auto& f : c.folders) std::filesystem::create_directories(root.file("ai/" + f));
        testing::writeWholeFile(root.file("ai/qwen3-4b.gguf"), model);
        auto ai = AI::NewAI(root.path(), AIOptions{.manifestJSON = manifest});
        ASSERT_THAT(ai, Succeeds());
        EXPECT_EQ((*ai)->ready(), c.ready)
            << ::testing::PrintToString(c.files) << ::testing::PrintToString(c.folders);
        // A model one byte short is not ready either.
        testing::writeWholeFile(root.file("ai/qwen3-4b.gguf"), model.substr(1));
        EXPECT_FALSE((*ai)->ready());
    }
}

}  // namespace
}  // namespace scribolta::studio
