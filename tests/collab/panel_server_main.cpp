// A session panel on loopback for the browser tests of the panel page:
// prints the panel's /start address on the first line, then serves until
// its standard input closes or it is told to stop (SIGINT, SIGTERM).
//
//   panel_server [--config DIR] [--discovery]
//
// The configuration file goes to DIR/beta-settings.json (default: a new
// temporary folder). The PC's key is new at every start; two copies are
// two PCs. The monitors offered are one of 1920 x 1080 ("1") and one of
// 1280 x 720 ("2").

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "collab/Certificate.h"
#include "collab/PanelConfig.h"
#include "collab/WebApp.h"

using namespace scribolta;

int main(int argc, char** argv) {
    std::string dir;
    bool discovery = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--config" && i + 1 < argc)
            dir = argv[++i];
        else if (arg == "--discovery")
            discovery = true;
        else {
            std::fprintf(stderr, "usage: %s [--config DIR] [--discovery]\n", argv[0]);
            return 2;
        }
    }
    if (dir.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "panel-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return 1;
        dir = pattern;
    }
    collab::ConfigFile file(dir + "/beta-settings.json");
    auto config = file.load();
    if (!config) {
        std::fprintf(stderr, "%s\n", config.error().text().c_str());
        return 1;
    }
    collab::Options o;
    o.Identity.Key = collab::GenerateKey().value();
    auto cert = collab::NewCertificate(o.Identity.Key).value();
    o.Certificate = cert.Certificate;
    o.CertificateKey = cert.Key;
    o.Config = *config;
    o.Save = [&file](const collab::Config& c) { return file.save(c); };
    o.Screens = [] {
        return std::vector<collab::Screen>{
            {.ID = "1", .Name = "Schermo 1", .Left = 0, .Top = 0, .Width = 1920, .Height = 1080},
            {.ID = "2", .Name = "Schermo 2", .Left = 1920, .Top = 0, .Width = 1280, .Height = 720}};
    };
    o.Addresses = [] { return std::vector<std::string>{"127.0.0.1"}; };
    o.Host.discovery = discovery;
    auto app = collab::NewWebApp(std::move(o));
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().text().c_str());
        return 1;
    }
    std::printf("%s\n", (*app)->URL().c_str());
    std::fflush(stdout);

    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([] {
        char buf[256];
        while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
        }
        ::kill(::getpid(), SIGTERM);
    }).detach();
    int sig = 0;
    sigwait(&stops, &sig);
    (*app)->Close();
    return 0;
}
