/*
 * Scripted install steps: an empty executable or refuseStart makes calls fail, start and close
 * requests are logged in order, and a running copy closes only after being asked.
 */
#include "platform/fake/FakeSetup.h"

namespace scribolta::platform::fake {

Result<std::string> FakeProgramSetup::executablePath() {
    if (executable.empty()) return failure("percorso del programma sconosciuto");
    return executable;
}

Result<void> FakeProgramSetup::startProgram(const std::string& path, const std::string& folder) {
    if (refuseStart) return failure("impossibile avviare " + path);
    log.push_back("start " + path + " in " + folder);
    return {};
}

bool FakeProgramSetup::askRunningCopyToClose() {
    if (!running) return false;
    log.emplace_back("close");
    asked_ = true;
    return true;
}

bool FakeProgramSetup::copyRunning() {
    // With looksToClose 2, looks after the request return true, true, then false; negative never
    // closes.
    if (running && asked_ && looksToClose >= 0 && looksToClose-- == 0) running = false;
    return running;
}

}  // namespace scribolta::platform::fake
