// Draws the case sheet and writes it as an RGB PNG:
//     case_sheet_generator OUTPUT.png
#include <png.h>

#include <cstdio>

#include "CaseSheet.h"

// Takes exactly one argument, the output path, and returns 2 with a usage line otherwise. It
// renders the sheet and writes its RGB bytes through libpng's simplified API with an automatic row
// stride. On failure it returns 1 and prints libpng's message.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    auto canvas = scribolta::casesheet::drawCaseSheet();
    auto rgb = canvas.rgb();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(canvas.width());
    image.height = static_cast<png_uint_32>(canvas.height());
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, argv[1], 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], image.message);
        return 1;
    }
    return 0;
}
