// The one executable of Scribolta: the desktop shell running on the Qt
// platform on X11.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/DesktopCapture.h"
#include "inkclip/DesktopEditCommands.h"
#include "net/DescriptorLimit.h"
#include "notebook/SquaredNotebook.h"
#include "platform/qt/QtPlatform.h"
#include "sharedview/DesktopSharedView.h"
#include "shell/Program.h"
#include "textnotes/DesktopTextNotes.h"
#include "tracking/DesktopTracking.h"

namespace {

// The first of the switches that decide the run, or empty.
std::string firstSwitch(const std::vector<std::string>& args) {
    auto it = std::ranges::find_if(args, [](const std::string& a) {
        return a == "--install" || a == "--uninstall" || a == "--quit";
    });
    return it == args.end() ? std::string() : *it;
}

}  // namespace

int main(int argc, char** argv) {
    namespace qt = scribolta::platform::qt;
    // The session's server may hold many connections at once.
    scribolta::net::raiseDescriptorLimit();
    // The arguments as given, before Qt takes out the options it knows.
    std::vector<std::string> args(argv + 1, argv + argc);
    // Asking the running copy to close needs neither a display nor a window.
    if (firstSwitch(args) == "--quit") {
        (void)qt::messageRunningCopy(argc, argv, "quit");
        return 0;
    }
    // Without a display no message box can tell why the program ends.
    if (auto display = qt::checkDisplay(); !display) {
        std::fprintf(stderr, "Impossibile avviare la barra: %s\n", display.error().text().c_str());
        return 1;
    }
    qt::QtPlatform platform(argc, argv);
    auto& ports = platform.ports();
    scribolta::textnotes::DesktopTextNotes text(ports);
    scribolta::inkclip::DesktopEditCommands clipboard(ports.clipboard);
    scribolta::capture::DesktopCapture capture(ports.screens, platform.screenGrabber(),
                                               platform.saveDialog(), ports.shell,
                                               scribolta::systemClock());
    scribolta::notebook::SquaredNotebook notebook(platform.notebookWindow(), platform.saveDialog(),
                                                  ports.shell, scribolta::systemClock());
    scribolta::tracking::DesktopTracking tracking(platform.trackingPorts(),
                                                  scribolta::systemClock());
    scribolta::sharedview::DesktopSharedView shared(ports.loop, ports.screens, ports.shell,
                                                    {.grabber = &platform.screenGrabber(),
                                                     .dialog = &platform.saveDialog(),
                                                     .avatars = &platform.avatarStrip(),
                                                     .hover = &platform.hoverTip()});
    shared.lendStudioPorts(
        {ports.screens, platform.screenGrabber(), ports.toolbar, ports.clipboard});
    scribolta::shell::Features features{text, clipboard, tracking, capture, notebook, shared};
    return scribolta::shell::runProgram(ports, features, args);
}
