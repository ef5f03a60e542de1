// Any bytes as beta-settings.json: refused with the settings' own text, or
// a configuration that writes back and reads the same, and whose written
// form writes the same again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "collab/PanelConfig.h"

using namespace scribolta::collab;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto config = decodeConfig(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!config) {
        if (!config.error().text().starts_with(configUnreadablePrefix)) std::abort();
        return 0;
    }
    const auto text = encodeConfig(*config);
    if (!text) std::abort();
    const auto back = decodeConfig(*text);
    if (!back || *back != *config) std::abort();
    const auto again = encodeConfig(*back);
    if (!again || *again != *text) std::abort();
    return 0;
}
