// A command as the host service reads it, submitted by the presenter or by a
// participant. The first byte picks the sender and whether the command is
// moved into the current epoch, so that inputs reach past the epoch check.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSession.h"
#include "base/JsonMapping.h"

using namespace scribolta;
using namespace scribolta::collab;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto command = json::decode<Command>(text, {.refuseUnknown = true});
    if (!command) return 0;
    Session& s = fuzz::session();
    State before = s.View();
    if (flags & 1) {
        command->Epoch = before.Epoch;
        if (command->Mark) command->Mark->Epoch = before.Epoch;
    }
    const std::string sender = (flags & 2) ? fuzz::peerID : before.HostID;
    (void)s.Submit(sender, *command);
    State after = s.View();
    if (after.Marks.size() > maxMarks) __builtin_trap();
    fuzz::checkPollAnswer(after);
    if (flags & 4) s.Clear("fuzz");
    return 0;
}
