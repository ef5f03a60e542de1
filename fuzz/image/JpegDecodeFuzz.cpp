// Any bytes through the JPEG decoder. Besides not crashing, a decoded image
// must agree with the header reader and be fully opaque.
#include <cstdlib>

#include "image/ImageHeader.h"
#include "image/Jpeg.h"
#include "image/Sniff.h"

using namespace scribolta::image;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const auto image = decodeJpeg(input);
    if (!image) return 0;
    if (sniffFormat(input) != Format::Jpeg) std::abort();
    const auto header = readJpegSize(input);
    if (!header || header->width != image->width() || header->height != image->height())
        std::abort();
    for (std::size_t i = 3; i < image->rgba().size(); i += 4)
        if (image->rgba()[i] != 255) std::abort();
    return 0;
}
