// A studio server for the page's browser tests: projects in the folder given
// as the first argument, its /start address printed on the first line of
// the output. Runs until its input closes.
//   --desktop    lends a capture (a generated PNG with two notes' texts)
//                and a clipboard that writes each image to
//                <folder>/../clipboard-<n>.png
//   --ai-standin the local AI installs from a loopback download server, with
//                the stand-in engine as its llama-server
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "AITestManager.h"
#include "ServeUntilInputCloses.h"
#include "image/Png.h"
#include "studio/App.h"
#include "studio/LocalAIService.h"

namespace {

using namespace scribolta;

Result<studio::CaptureShot> generatedScreenshot() {
    auto img = TRY(image::Image::create(640, 360));
    for (int y = 0; y < img.height(); ++y) {
        auto row = img.row(y);
        for (int x = 0; x < img.width(); ++x) {
            row[x * 4 + 0] = static_cast<std::uint8_t>(40 + x / 4);
            row[x * 4 + 1] = static_cast<std::uint8_t>(60 + y / 3);
            row[x * 4 + 2] = 180;
            row[x * 4 + 3] = 255;
        }
    }
    auto png = TRY(image::encodePng(img));
    return studio::CaptureShot{std::string(png.begin(), png.end()), "Prima nota\nSeconda nota"};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <projects folder> [--desktop] [--ai-standin]\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    bool desktop = false;
    bool aiStandin = false;
    for (int i = 2; i < argc; ++i) {
        std::string_view arg = argv[i];
        desktop |= arg == "--desktop";
        aiStandin |= arg == "--ai-standin";
    }

    studio::Options options;
    options.Root = root;
    if (desktop) {
        options.Capture = generatedScreenshot;
        auto copies = std::make_shared<std::atomic<int>>(0);
        options.Clipboard = [root, copies](std::span<const std::uint8_t> bytes) -> Result<void> {
            std::ofstream out(std::filesystem::absolute(root).parent_path().string() +
                                  "/clipboard-" + std::to_string(++*copies) + ".png",
                              std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            return {};
        };
    }

    std::unique_ptr<studio::testing::FakeDownloadServer> downloads;
    if (aiStandin) {
        downloads = std::make_unique<studio::testing::FakeDownloadServer>();
        const std::string runtime = studio::testing::fakeRuntimeArchive(
            std::filesystem::absolute(root).parent_path().string());
        const std::string model = "GGUF stand-in model for the page's tests";
        downloads->serve("/runtime.tar.gz", runtime);
        downloads->serve("/model.gguf", model);
        studio::AIOptions ai;
        ai.manifestJSON = studio::testing::manifestJSON(
            {downloads->url("/runtime.tar.gz"), runtime}, {downloads->url("/model.gguf"), model});
        ai.healthInterval = std::chrono::milliseconds(50);
        auto manager = studio::AI::NewAI(root, ai);
        if (!manager) {
            std::fprintf(stderr, "%s\n", manager.error().text().c_str());
            return 1;
        }
        options.AI = std::make_shared<studio::LocalAIService>(std::move(*manager));
    }

    return studio::serveUntilInputCloses(std::move(options));
}
