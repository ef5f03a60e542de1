// Reads any bytes as the answer of the built-in engine or of Ollama. A text
// that comes out is trimmed and never empty.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Utf8.h"
#include "studio/AISummary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto text = scribolta::studio::summaryFromAnswer(body);
    if (text && (text->empty() || scribolta::utf8::trimSpace(*text).size() != text->size()))
        std::abort();
    if (!text && text.error().text().empty()) std::abort();
    return 0;
}
