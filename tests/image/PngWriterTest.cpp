#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "TestImages.h"
#include "image/Png.h"
#include "image/PngWriter.h"

namespace scribolta::image {
namespace {

using namespace fixtures;

// Something like a screen: flat panels, ramps and a noisy photo, so that
// rows pick different filters and bands compress at different speeds.
Image screenLike(int width, int height) {
    Image image = Image::create(width, height).value();
    const Image noise = noiseImage(width, height, 11, true);
    for (int y = 0; y < height; ++y) {
        auto row = image.row(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = row.data() + 4 * x;
            if (y < height / 3) {
                p[0] = p[1] = p[2] = (x / 40) % 2 ? 240 : 30;
            } else if (x < width / 2) {
                p[0] = static_cast<std::uint8_t>(x);
                p[1] = static_cast<std::uint8_t>(y);
                p[2] = static_cast<std::uint8_t>(x + y);
            } else {
                std::copy_n(noise.row(y).data() + 4 * x, 3, p);
            }
            p[3] = 255;
        }
    }
    return image;
}

// The image data of a PNG after inflating: filter bytes and filtered rows.
Bytes inflatedImageData(const Bytes& png, std::size_t expected) {
    Bytes stream;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length =
            (std::size_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        if (std::string_view(reinterpret_cast<const char*>(&png[at + 4]), 4) == "IDAT")
            stream.insert(stream.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += length + 12;
    }
    Bytes out(expected + 1);
    uLongf size = out.size();
    if (uncompress(out.data(), &size, stream.data(), stream.size()) != Z_OK) return {};
    out.resize(size);
    return out;
}

Bytes libpngDefaults(const Image& image) {
    PngFixture fixture{
        .width = image.width(), .height = image.height(), .colorType = PNG_COLOR_TYPE_RGBA};
    fixture.rows = pixelsOf(image);
    return fixtures::writePng(fixture);
}

TEST(PngWriterTest, FiltersEveryRowAsLibpngAndDecodesExactlyOnAnyNumberOfThreads) {
    struct Case {
        int width, height;
        unsigned threads;
    };
    for (const Case c : {Case{1, 1, 1}, Case{1, 300, 4}, Case{5, 3, 8}, Case{640, 480, 1},
                         Case{640, 480, 2}, Case{1500, 900, 3}, Case{1500, 900, 16}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.threads);
        const Image original = screenLike(c.width, c.height);
        const Bytes ours = writePng(original, c.threads).value();
        const Bytes reference = libpngDefaults(original);

        // The zlib stream (adler-32 included) is checked by both readers.
        EXPECT_EQ(decodePng(ours).value(), original);
        const std::size_t dataSize = static_cast<std::size_t>(c.height) * (4 * c.width + 1);
        const Bytes filtered = inflatedImageData(ours, dataSize);
        ASSERT_EQ(filtered.size(), dataSize);
        EXPECT_EQ(filtered, inflatedImageData(reference, dataSize));
        // Bands start from the data before them, so the file stays the size
        // of a single-threaded one.
        EXPECT_LE(ours.size(), reference.size() + reference.size() / 50 + 64);
    }
}

TEST(PngWriterTest, RefusesAnEmptyImage) {
    EXPECT_THAT(writePng(Image{}, 4), ErrorIs("immagine vuota"));
}

}  // namespace
}  // namespace scribolta::image
