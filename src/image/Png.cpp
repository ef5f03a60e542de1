#include "image/Png.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "image/ImageHeader.h"
#include "image/PngWriter.h"

// libpng reports errors by longjmp to the setjmp point of the caller. The
// functions below that call setjmp are written in plain C style: nothing with
// a destructor lives in their frames or in the callbacks libpng runs, because
// longjmp would skip those destructors. C++ objects are made and destroyed by
// their callers, whose frames longjmp never crosses.

namespace scribolta::image {

namespace {

[[noreturn]] void onPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Warnings concern damage libpng can live with (such as a bad ancillary
// chunk, which it drops); they are not worth a message.
void onPngWarning(png_structp, png_const_charp) {}

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->offset) png_error(png, "truncated");
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
}

// Reads the chunks up to the image data and asks libpng to hand out every
// row as 8-bit RGBA. Gives the number of interlace passes.
bool readInfoAsRgba(png_structp png, png_infop info, int* passes) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    const png_byte colorType = png_get_color_type(png, info);
    const png_byte depth = png_get_bit_depth(png, info);
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Palettes, grey below 8 bits and tRNS transparency all become plain
    // samples with an alpha channel.
    png_set_expand(png);
    if (depth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency)
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_bit_depth(png, info) == 8 && png_get_channels(png, info) == 4;
}

// Reads every row of every pass into the pixels, then the chunks after the
// image data up to the end chunk.
bool readRows(png_structp png, png_infop info, std::uint8_t* pixels, std::size_t stride,
              png_uint_32 height, int passes) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, pixels + y * stride, nullptr);
    png_read_end(png, info);
    return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> encodePng(const Image& image) {
    return writePng(image, std::max(1u, std::thread::hardware_concurrency()));
}

Result<Image> decodePng(std::span<const std::uint8_t> data) {
    // The header is checked first, so that the size limits apply before
    // libpng allocates anything for the rows.
    const ImageSize size = TRY(readPngSize(data));
    TRY(checkImageSize(size.width, size.height));

    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return failure("memoria insufficiente per l'immagine");
    }
    struct Destroy {
        png_structp& png;
        png_infop& info;
        ~Destroy() { png_destroy_read_struct(&png, &info, nullptr); }
    } destroy{png, info};

    MemoryReader reader{data.data(), data.size(), 0};
    png_set_read_fn(png, &reader, readFromMemory);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    int passes = 0;
    if (!readInfoAsRgba(png, info, &passes)) return failure("immagine PNG non valida");

    Image image = TRY(Image::create(size.width, size.height));
    if (!readRows(png, info, image.rgba().data(), image.stride(),
                  static_cast<png_uint_32>(image.height()), passes))
        return failure("immagine PNG non valida");
    return image;
}

}  // namespace scribolta::image
