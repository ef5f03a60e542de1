// Any bytes through the header readers and the sniffer. A header that reads
// must belong to a file the sniffer recognises as the same format, and the
// sizes must be positive.
#include <cstdlib>

#include "image/ImageHeader.h"
#include "image/Sniff.h"

using namespace scribolta::image;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const Format format = sniffFormat(input);
    if (const auto png = readPngSize(input)) {
        if (format != Format::Png || png->width <= 0 || png->height <= 0) std::abort();
    }
    if (const auto jpeg = readJpegSize(input)) {
        if (format != Format::Jpeg || jpeg->width <= 0 || jpeg->height <= 0 ||
            jpeg->width > 65535 || jpeg->height > 65535)
            std::abort();
    }
    return 0;
}
