// Our PNG encoder against a bare libpng encode with default settings of the
// same pixels: the wrapper should cost next to nothing.
#include <benchmark/benchmark.h>
#include <png.h>

#include <vector>

#include "ScreenshotLike.h"
#include "image/Png.h"

namespace scribolta::image::bench {
namespace {

const Image& screenshot() {
    static const Image image = screenshotLike(1920, 1080, 20240611);
    return image;
}

// libpng's write callback: png_get_io_ptr returns the pointer given to png_set_write_fn, here the
// current iteration's vector, and each chunk libpng hands over is appended, so the vector ends up
// holding the whole file.
void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing with a destructor in this frame: libpng may leave it by longjmp.
bool writeWithLibpng(png_structp png, png_infop info, png_bytepp rows, const Image* image) {
    // setjmp returns 0 on the direct call; if libpng fails it jumps back here, setjmp returns
    // nonzero and the function reports false.
    if (setjmp(png_jmpbuf(png))) return false;
    // 8 bits per channel RGBA with no interlacing and the library's default compression and
    // filtering.
    png_set_IHDR(png, info, image->width(), image->height(), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

// bytes keeps the size of the last encode, so the counter lets the two sides' output sizes be
// compared.
void ours(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto png = encodePng(screenshot());
        if (!png) state.SkipWithError(png.error().text().c_str());
        bytes = png->size();
        benchmark::DoNotOptimize(png);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void ref(benchmark::State& state) {
    const Image& image = screenshot();
    // The row pointers are built once, outside the timed loop; the const_cast only fits libpng's
    // non-const row type, and writing only reads the rows.
    std::vector<png_bytep> rows;
    for (int y = 0; y < image.height(); ++y)
        rows.push_back(const_cast<png_bytep>(image.row(y).data()));
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The vector and both libpng structs are new in each iteration, so the timed work includes
        // libpng's setup and teardown.
        std::vector<std::uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &out, appendToVector, nullptr);
        if (!writeWithLibpng(png, info, rows.data(), &image)) state.SkipWithError("libpng failed");
        // Both structs are destroyed whether the write succeeded or not.
        png_destroy_write_struct(&png, &info);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Registering inside a lambda that initializes a namespace-scope constant runs at static
// initialization; the stored pointer only serves to run it, with ours registered before ref.
const auto* const registered = [] {
    benchmark::RegisterBenchmark("png.encode/ours", ours)->Unit(benchmark::kMillisecond);
    return benchmark::RegisterBenchmark("png.encode/ref", ref)->Unit(benchmark::kMillisecond);
}();

}  // namespace
}  // namespace scribolta::image::bench
