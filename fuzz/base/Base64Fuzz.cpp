// Both strict decoders on any bytes: an error or bytes that encode back to
// exactly the input.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto b = scribolta::base64Decode(text); b && scribolta::base64Encode(*b) != text) std::abort();
    if (auto b = scribolta::base64UrlDecode(text); b && scribolta::base64UrlEncode(*b) != text) std::abort();
    return 0;
}
