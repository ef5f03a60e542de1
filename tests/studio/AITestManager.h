#pragma once
// Helpers for the manager's tests: a manifest pinned to files of the fake
// download server, and an installed runtime whose server is the stand-in
// engine.

#include <filesystem>
#include <string>

#include "FakeDownloadServer.h"
#include "TestArchives.h"
#include "studio/AIManager.h"

namespace scribolta::studio::testing {

struct PinnedFile {
    std::string url;
    std::string content;
};

inline std::string specJSON(const std::string& url, const std::string& content) {
    return R"({"url":")" + url + R"(","sha256":")" + sha256Hex(content) + R"(","bytes":)" +
           std::to_string(content.size()) + "}";
}

inline std::string manifestJSON(const PinnedFile& runtime, const PinnedFile& model) {
    return R"({"runtime":)" + specJSON(runtime.url, runtime.content) + R"(,"model":)" +
           specJSON(model.url, model.content) +
           R"(,"modelName":"Tiny Test","runtimeVersion":"b1","releaseNotes":"ignored"})";
}

// The stand-in engine as the release's tar.gz would carry llama-server.
inline std::string fakeRuntimeArchive(const std::string& workDir) {
    std::string path = workDir + "/fake-runtime.tar.gz";
    writeArchive(
        path, ArchiveFormat::TarGz,
        {file("llama-b1/bin/llama-server", readWholeFile(FAKE_ENGINE_PATH)),
         file("llama-b1/bin/libggml.so.1.0", "not really a library"),
         link("llama-b1/bin/libggml.so", "libggml.so.1.0"), file("llama-b1/README.md", "read me")});
    return readWholeFile(path);
}

}  // namespace scribolta::studio::testing
