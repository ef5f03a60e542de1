// A mark as it arrives inside a stroke command: validated, hit-tested, then
// submitted in the current epoch and written back out.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSession.h"
#include "base/JsonMapping.h"
#include "collab/Validation.h"

using namespace scribolta;
using namespace scribolta::collab;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto mark = json::decode<Mark>(text, {.refuseUnknown = true});
    if (!mark) return 0;
    bool valid = ValidateMark(*mark).has_value();
    std::vector<Mark> marks{*mark};
    (void)HitTest(marks, 1920, 1080, 0.5, 0.5);
    (void)json::encode(*mark);
    Session& s = fuzz::session();
    const std::uint64_t epoch = s.View().Epoch;
    mark->Epoch = epoch;
    auto submitted = s.Submit(s.View().HostID, {.Kind = "stroke", .Epoch = epoch, .Mark = *mark});
    if (submitted && !valid) __builtin_trap();  // the session must refuse what validation refuses
    auto state = s.View();
    fuzz::checkPollAnswer(state);
    if (state.Marks.size() >= maxMarks) s.Clear("fuzz");
    return 0;
}
