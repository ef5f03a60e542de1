#include "image/Jpeg.h"

#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <memory>
#include <thread>

#include "image/Bands.h"
#include "image/ImageHeader.h"
#include "image/JpegBands.h"

namespace scribolta::image {

namespace {

struct HandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

struct BufferDeleter {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// A 0xAARRGGBB value lies in memory as B, G, R, A on little-endian machines
// and as A, R, G, B on big-endian ones.
constexpr int kNativeArgbFormat =
    std::endian::native == std::endian::little ? TJPF_BGRA : TJPF_ARGB;

Result<std::vector<std::uint8_t>> compressWhole(const std::uint8_t* pixels, int width, int pitch,
                                                int height, int pixelFormat, int quality) {
    // One compressor per thread, kept: the shared view encodes a frame after
    // another, and setting a compressor up costs a noticeable part of a
    // small frame's encoding.
    thread_local Handle handle(tjInitCompress());
    if (!handle) handle.reset(tjInitCompress());
    if (!handle) return failure("codifica JPEG non riuscita");
    // TurboJPEG grows its own output buffer; the result is copied once into a
    // vector of the exact size, which is cheap next to the compression.
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    const int status = tjCompress2(handle.get(), pixels, width, pitch, height, pixelFormat, &jpeg,
                                   &jpegSize, TJSAMP_420, quality, 0);
    std::unique_ptr<unsigned char, BufferDeleter> owned(jpeg);
    if (status != 0 || !jpeg) return failure("codifica JPEG non riuscita");
    try {
        return std::vector<std::uint8_t>(jpeg, jpeg + jpegSize);
    } catch (const std::bad_alloc&) {
        return failure("codifica JPEG non riuscita");
    }
}

// 4:2:0 MCUs are 16 rows high; bands hold whole MCU rows.
constexpr int kMcuSide = 16;
// Below this many pixels, starting threads costs more than it saves.
constexpr std::int64_t kMinBandedPixels = 512 * 512;

Result<std::vector<std::uint8_t>> compress(const std::uint8_t* pixels, int width, int pitch,
                                           int height, int pixelFormat, int quality) {
    if (quality < 1 || quality > 100) return failure("qualità JPEG non valida");
    const unsigned threads = std::min(8u, std::thread::hardware_concurrency());
    const int mcuRows = (height + kMcuSide - 1) / kMcuSide;
    const int mcusPerRow = (width + kMcuSide - 1) / kMcuSide;
    if (threads < 2 || std::int64_t{width} * height < kMinBandedPixels || mcuRows < 2)
        return compressWhole(pixels, width, pitch, height, pixelFormat, quality);

    // Two bands a thread even out parts of the screen that encode at
    // different speeds.
    const int rowsPerBand =
        std::max(1, (mcuRows + static_cast<int>(2 * threads) - 1) / static_cast<int>(2 * threads));
    const int bandCount = (mcuRows + rowsPerBand - 1) / rowsPerBand;
    if (std::int64_t{rowsPerBand} * mcusPerRow > 0xffff || height > 0xffff)
        return compressWhole(pixels, width, pitch, height, pixelFormat, quality);

    std::vector<std::vector<std::uint8_t>> bands(static_cast<std::size_t>(bandCount));
    std::atomic<bool> failed{false};
    forEachBand(bands.size(), threads, [&](std::size_t i) {
        const int top = static_cast<int>(i) * rowsPerBand * kMcuSide;
        const int rows = std::min(height - top, rowsPerBand * kMcuSide);
        auto band = compressWhole(pixels + static_cast<std::ptrdiff_t>(top) * pitch, width, pitch,
                                  rows, pixelFormat, quality);
        if (band)
            bands[i] = std::move(*band);
        else
            failed = true;
    });
    if (!failed) {
        auto joined = joinJpegBands(bands, height, rowsPerBand * mcusPerRow);
        if (joined) return joined;
    }
    return compressWhole(pixels, width, pitch, height, pixelFormat, quality);
}

}  // namespace

Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality) {
    if (image.empty()) return failure("immagine vuota");
    return compress(image.rgba().data(), image.width(), static_cast<int>(image.stride()),
                    image.height(), TJPF_RGBA, quality);
}

Result<std::vector<std::uint8_t>> encodeJpegBgra(const BgraRaster& raster, int quality) {
    if (raster.pixels.empty()) return failure("immagine vuota");
    TRY(checkRaster(raster));
    if (raster.stride > INT_MAX / sizeof(std::uint32_t))
        return failure("dimensioni dell'immagine non valide");
    return compress(reinterpret_cast<const std::uint8_t*>(raster.pixels.data()), raster.width,
                    static_cast<int>(raster.stride * sizeof(std::uint32_t)), raster.height,
                    kNativeArgbFormat, quality);
}

Result<Image> decodeJpeg(std::span<const std::uint8_t> data) {
    // Our own marker walk runs first: it refuses what is not a JPEG before
    // TurboJPEG sees it, and the size limits apply before any allocation.
    const ImageSize size = TRY(readJpegSize(data));
    TRY(checkImageSize(size.width, size.height));

    Handle handle(tjInitDecompress());
    if (!handle) return failure("memoria insufficiente per l'immagine");
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data.data(), data.size(), &width, &height, &subsampling,
                            &colorspace) != 0)
        return failure("immagine JPEG non valida");
    // TurboJPEG reads the same frame header; the check guards the buffer
    // size below against any disagreement between the two readers.
    if (width != size.width || height != size.height) return failure("immagine JPEG non valida");

    Image image = TRY(Image::create(width, height));
    // Warnings mean corrupt or missing data that libjpeg would paper over;
    // the scan limit stops progressive files built to take forever.
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (tjDecompress2(handle.get(), data.data(), data.size(), image.rgba().data(), width,
                      static_cast<int>(image.stride()), height, TJPF_RGBA, flags) != 0)
        return failure("immagine JPEG non valida");
    return image;
}

}  // namespace scribolta::image
