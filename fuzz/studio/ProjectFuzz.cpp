// Any bytes as project.json: refused, or a project that writes, reads back
// the same and writes the same text again; validation never fails to answer.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "studio/Store.h"

using namespace scribolta::studio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto p = decodeProject(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!p) return 0;
    (void)validate(*p);
    auto text = encodeProject(*p);
    if (!text) return 0;  // a number the writer cannot write back
    auto back = decodeProject(*text);
    if (!back || *back != *p) std::abort();
    auto again = encodeProject(*back);
    if (!again || *again != *text) std::abort();
    return 0;
}
