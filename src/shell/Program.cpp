#include "shell/Program.h"

#include "shell/Application.h"
#include "shell/Install.h"

namespace scribolta::shell {

namespace {

struct Arguments {
    std::string pendingLink;
    std::string switchName;  // "--install", "--uninstall", "--quit" or empty
};

Arguments readArguments(const std::vector<std::string>& args) {
    Arguments a;
    for (const auto& arg : args) {
        if (arg.starts_with("scribolta://") && a.pendingLink.empty()) a.pendingLink = arg;
    }
    for (const auto& arg : args) {
        // The first switch wins: with --uninstall --install, only --uninstall acts.
        if (arg == "--install" || arg == "--uninstall" || arg == "--quit") {
            a.switchName = arg;
            break;
        }
    }
    return a;
}

}  // namespace

int runProgram(platform::Platform& platform, Features features,
               const std::vector<std::string>& args) {
    auto a = readArguments(args);
    if (a.switchName == "--quit") {
        (void)platform.instance.sendToRunning("quit");
        return 0;
    }
    if (!a.switchName.empty()) {
        // Without setup support a switch does nothing, yet the program still exits with 0.
        if (platform.setup) {
            Installer installer(platform.shell, *platform.setup);
            if (a.switchName == "--install")
                installer.install();
            else
                installer.uninstall();
        }
        return 0;
    }

    auto state = platform.instance.acquire();
    if (!state) {
        platform.shell.tell(kMessageTitle, "Impossibile avviare la barra: " + state.error().text());
        return 0;
    }
    if (*state == platform::Instance::State::OtherRunning) {
        if (!a.pendingLink.empty()) (void)platform.instance.sendToRunning("link " + a.pendingLink);
        (void)platform.instance.sendToRunning("show");
        return 0;
    }

    application app(platform, features);
    platform.events.attach(&app);
    settings loaded;
    (void)loadSettings(loaded);
    app.applySettings(loaded);

    int code = 0;
    if (auto started = app.start(); !started) {
        app.cleanup();
        platform.shell.tell(kMessageTitle, "Avvio non riuscito: " + started.error().text());
    } else if (auto beta = features.shared.startBeta(); !beta) {
        app.cleanup();
        platform.shell.tell(kMessageTitle, "Avvio beta non riuscito: " + beta.error().text());
    } else {
        if (!a.pendingLink.empty()) {
            std::string link = a.pendingLink;
            platform.loop.post([&shared = features.shared, link] { shared.acceptTeamsLink(link); });
        }
        code = platform.loop.run();
        app.cleanup();
    }
    platform.events.attach(nullptr);
    platform.instance.release();
    return code;
}

}  // namespace scribolta::shell
