// A join request as the host service reads it, then verified and handed to
// the session.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSession.h"
#include "base/JsonMapping.h"

using namespace scribolta;
using namespace scribolta::collab;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto request = json::decode<JoinRequest>(text, {.refuseUnknown = true});
    if (!request) return 0;
    (void)VerifyJoin(*request);
    (void)signedMessage(*request);
    (void)fuzz::session().Join(*request);
    return 0;
}
