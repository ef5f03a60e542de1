// Any bytes through the PNG decoder. Besides not crashing, a decoded image
// must agree with the header reader, and a small one must survive our own
// encoder unchanged.
#include <cstdlib>

#include "image/ImageHeader.h"
#include "image/Png.h"
#include "image/Sniff.h"

using namespace scribolta::image;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const auto image = decodePng(input);
    if (!image) return 0;
    if (sniffFormat(input) != Format::Png) std::abort();
    const auto header = readPngSize(input);
    if (!header || header->width != image->width() || header->height != image->height())
        std::abort();
    if (image->rgba().size() <= 64 * 1024) {
        const auto again = decodePng(encodePng(*image).value());
        if (!again || *again != *image) std::abort();
    }
    return 0;
}
