#include "image/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "image/Bands.h"

// The PNG is written the way libpng writes it by default (8-bit RGBA, each
// row filtered with the filter whose output has the smallest sum of absolute
// values, deflate at the default level with the filtered-data strategy), but
// a large image is cut into bands of rows that are filtered and compressed on
// several cores at once. Every band but the last ends on a sync flush, so the
// bands join into one zlib stream; each band starts from the last 32 KiB of
// the band before as its dictionary, so the file is hardly larger than a
// single-threaded one. Saving a 4K screen takes about half as long on two
// cores.

namespace scribolta::image {

namespace {

constexpr std::size_t kBytesPerPixel = 4;
constexpr std::size_t kWindow = 32768;
// Below this much filtered data per band, threads cost more than they save.
constexpr std::size_t kMinBandBytes = 256 * 1024;
constexpr std::size_t kMaxChunk = 1 << 20;

unsigned cost(std::uint8_t v) {
    return v < 128 ? v : 256u - v;
}

unsigned paeth(unsigned a, unsigned b, unsigned c) {
    const int p = static_cast<int>(a + b) - static_cast<int>(c);
    const int pa = std::abs(p - static_cast<int>(a));
    const int pb = std::abs(p - static_cast<int>(b));
    const int pc = std::abs(p - static_cast<int>(c));
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Filters one row into `out` (filter byte first). `above` is the row above,
// or zeros for the first row. Filters are tried in a scratch row.
class RowFilter {
  public:
    explicit RowFilter(std::size_t rowBytes)
        : n_(rowBytes), trial_(rowBytes + 1), zeros_(rowBytes) {}

    const std::uint8_t* zeros() const { return zeros_.data(); }

    void filter(const std::uint8_t* x, const std::uint8_t* b, std::uint8_t* out) {
        constexpr std::size_t bpp = kBytesPerPixel;
        unsigned best = 0;
        out[0] = 0;
        std::memcpy(out + 1, x, n_);
        for (std::size_t i = 0; i < n_; ++i) best += cost(x[i]);

        std::uint8_t* t = trial_.data() + 1;
        auto consider = [&](std::uint8_t type) {
            unsigned sum = 0;
            for (std::size_t i = 0; i < n_; ++i) sum += cost(t[i]);
            if (sum < best) {  // ties keep the earlier filter
                best = sum;
                trial_[0] = type;
                std::memcpy(out, trial_.data(), n_ + 1);
            }
        };

        for (std::size_t i = 0; i < bpp; ++i) t[i] = x[i];
        for (std::size_t i = bpp; i < n_; ++i) t[i] = static_cast<std::uint8_t>(x[i] - x[i - bpp]);
        consider(1);

        for (std::size_t i = 0; i < n_; ++i) t[i] = static_cast<std::uint8_t>(x[i] - b[i]);
        consider(2);

        for (std::size_t i = 0; i < bpp; ++i) t[i] = static_cast<std::uint8_t>(x[i] - (b[i] >> 1));
        for (std::size_t i = bpp; i < n_; ++i)
            t[i] = static_cast<std::uint8_t>(x[i] - ((x[i - bpp] + b[i]) >> 1));
        consider(3);

        for (std::size_t i = 0; i < bpp; ++i) t[i] = static_cast<std::uint8_t>(x[i] - b[i]);
        for (std::size_t i = bpp; i < n_; ++i)
            t[i] = static_cast<std::uint8_t>(x[i] - paeth(x[i - bpp], b[i], b[i - bpp]));
        consider(4);
    }

  private:
    std::size_t n_;
    std::vector<std::uint8_t> trial_;
    std::vector<std::uint8_t> zeros_;
};

struct Band {
    int firstRow = 0;
    int endRow = 0;
    std::vector<std::uint8_t> deflated;
    uLong adler = 1;
    std::size_t filteredBytes = 0;
    bool ok = false;
};

class Deflater {
  public:
    Deflater() {
        ready_ = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_FILTERED) == Z_OK;
    }
    ~Deflater() {
        if (ready_) deflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool ready() const { return ready_; }
    bool dictionary(const std::uint8_t* data, std::size_t size) {
        return deflateSetDictionary(&z_, data, static_cast<uInt>(size)) == Z_OK;
    }

    bool put(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t size,
             int flush) {
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(size);
        for (;;) {
            if (out.size() == used_)
                out.resize(out.size() + std::max<std::size_t>(out.size() / 2, 65536));
            z_.next_out = out.data() + used_;
            z_.avail_out = static_cast<uInt>(out.size() - used_);
            const int status = deflate(&z_, flush);
            used_ = out.size() - z_.avail_out;
            if (status == Z_STREAM_END) break;
            if (status != Z_OK && status != Z_BUF_ERROR) return false;
            if (z_.avail_in == 0 && z_.avail_out != 0) break;
        }
        if (flush != Z_NO_FLUSH) out.resize(used_);
        return true;
    }

  private:
    z_stream z_{};
    bool ready_ = false;
    std::size_t used_ = 0;
};

void encodeBand(const Image& image, Band& band, bool last) {
    const std::size_t n = image.stride();
    RowFilter rows(n);
    std::vector<std::uint8_t> filtered(n + 1);
    Deflater deflater;
    if (!deflater.ready()) return;

    auto above = [&](int y) { return y == 0 ? rows.zeros() : image.row(y - 1).data(); };

    if (band.firstRow > 0) {
        // The dictionary is the tail of what the band before compressed:
        // filtering is deterministic, so its last rows are filtered again.
        const int needed = static_cast<int>((kWindow + n) / (n + 1));
        const int from = std::max(0, band.firstRow - needed);
        std::vector<std::uint8_t> tail;
        tail.reserve(static_cast<std::size_t>(band.firstRow - from) * (n + 1));
        for (int y = from; y < band.firstRow; ++y) {
            rows.filter(image.row(y).data(), above(y), filtered.data());
            tail.insert(tail.end(), filtered.begin(), filtered.end());
        }
        const std::size_t keep = std::min(tail.size(), kWindow);
        if (!deflater.dictionary(tail.data() + tail.size() - keep, keep)) return;
    }

    band.deflated.reserve(static_cast<std::size_t>(band.endRow - band.firstRow) * n / 4 + 1024);
    for (int y = band.firstRow; y < band.endRow; ++y) {
        rows.filter(image.row(y).data(), above(y), filtered.data());
        band.adler = adler32(band.adler, filtered.data(), static_cast<uInt>(n + 1));
        const bool end = y + 1 == band.endRow;
        const int flush = !end ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
        if (!deflater.put(band.deflated, filtered.data(), n + 1, flush)) return;
    }
    band.filteredBytes = static_cast<std::size_t>(band.endRow - band.firstRow) * (n + 1);
    band.ok = true;
}

std::vector<Band> planBands(const Image& image, unsigned threads) {
    const std::size_t rowBytes = image.stride() + 1;
    const std::size_t total = rowBytes * static_cast<std::size_t>(image.height());
    // A few bands per thread even out the halves of a screen that compress
    // at different speeds.
    std::size_t count =
        threads <= 1 ? 1 : std::min<std::size_t>(threads * 3, total / kMinBandBytes);
    count = std::clamp<std::size_t>(count, 1, static_cast<std::size_t>(image.height()));
    std::vector<Band> bands(count);
    for (std::size_t i = 0; i < count; ++i) {
        bands[i].firstRow = static_cast<int>(image.height() * i / count);
        bands[i].endRow = static_cast<int>(image.height() * (i + 1) / count);
    }
    return bands;
}

void encodeBands(const Image& image, std::vector<Band>& bands, unsigned threads) {
    forEachBand(bands.size(), threads, [&](std::size_t i) {
        try {
            encodeBand(image, bands[i], i + 1 == bands.size());
        } catch (const std::bad_alloc&) {
            bands[i].ok = false;
        }
    });
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v >> 24),
                                   static_cast<std::uint8_t>(v >> 16),
                                   static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

void putChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
              std::size_t size) {
    putBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    putBigEndian(out, static_cast<std::uint32_t>(
                          crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

}  // namespace

Result<std::vector<std::uint8_t>> writePng(const Image& image, unsigned threads) {
    if (image.empty()) return failure("immagine vuota");
    try {
        std::vector<Band> bands = planBands(image, std::max(threads, 1u));
        encodeBands(image, bands, std::max(threads, 1u));

        std::vector<std::uint8_t> stream = {0x78, 0x9c};  // deflate, 32 KiB window, default level
        uLong adler = 1;
        for (const Band& band : bands) {
            if (!band.ok) return failure("codifica PNG non riuscita");
            stream.insert(stream.end(), band.deflated.begin(), band.deflated.end());
            adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filteredBytes));
        }
        putBigEndian(stream, static_cast<std::uint32_t>(adler));

        std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        png.reserve(stream.size() + stream.size() / kMaxChunk * 12 + 64);
        std::vector<std::uint8_t> header;
        putBigEndian(header, static_cast<std::uint32_t>(image.width()));
        putBigEndian(header, static_cast<std::uint32_t>(image.height()));
        header.insert(header.end(),
                      {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filters, no interlace
        putChunk(png, "IHDR", header.data(), header.size());
        for (std::size_t at = 0; at < stream.size(); at += kMaxChunk)
            putChunk(png, "IDAT", stream.data() + at, std::min(kMaxChunk, stream.size() - at));
        putChunk(png, "IEND", nullptr, 0);
        return png;
    } catch (const std::bad_alloc&) {
        return failure("codifica PNG non riuscita");
    }
}

}  // namespace scribolta::image
