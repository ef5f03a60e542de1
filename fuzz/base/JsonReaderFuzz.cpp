// Any bytes through the strict reader and the typed mapping: an error or a
// value, never a crash; what decodes must encode and decode to the same text.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

#include "base/JsonMapping.h"

namespace {
using namespace scribolta;

struct Pt {
    double X = 0, Y = 0;
    static constexpr auto jsonFields() { return std::tuple{json::field("X", &Pt::X), json::field("Y", &Pt::Y)}; }
};

struct Doc {
    std::string S;
    std::int64_t I = 0;
    std::uint8_t U = 0;
    bool B = false;
    std::vector<Pt> P;
    std::optional<Pt> O;
    Bytes M;
    std::map<std::string, int> K;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("S", &Doc::S), json::field("I", &Doc::I), json::field("U", &Doc::U),
                          json::field("B", &Doc::B), json::field("P", &Doc::P), json::field("O", &Doc::O),
                          json::field("M", &Doc::M), json::field("K", &Doc::K)};
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool strict : {false, true}) {
        auto doc = json::decode<Doc>(text, {.refuseUnknown = strict});
        if (!doc) continue;
        auto once = json::encode(*doc);
        if (!once) std::abort();  // a decoded value is always finite
        // The first pass may normalise (an integer "-0" reads back as 0);
        // from then on the text must be stable.
        auto again = json::decode<Doc>(*once, {.refuseUnknown = true});
        if (!again) std::abort();
        auto twice = json::encode(*again).value();
        auto third = json::decode<Doc>(twice, {.refuseUnknown = true});
        if (!third || json::encode(*third).value() != twice) std::abort();
    }
    (void)json::withParsed(text, [](json::Value root) { return root.skip(); });
    return 0;
}
