/*
 * Builds a seeded picture that looks like a desktop: a gradient wallpaper, flat rectangles for
 * window chrome, panels and taskbar, random glyph-like strokes for text and randomly coloured
 * buttons. All randomness comes from one mt19937 seeded by the caller, so the same seed and size
 * give the same pixels. Because the drawing steps take numbers from that generator in a fixed
 * order, reordering or adding a step changes every later part of the picture. fill clips to the
 * image and serves both writeText and the layout, while gradient does not clip.
 */
#include "ScreenshotLike.h"

#include <algorithm>
#include <random>

namespace scribolta::image::bench {

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// Clips right and bottom to the image and left and top to 0, so a rectangle partly off the image
// draws only its visible part, and one with x1 <= x0 draws nothing; for example on a 10-wide
// image, fill(image, -5, 0, 3, 1, c) writes x 0 to 2 of row 0, each pixel as four RGBA bytes with
// alpha 255.
void fill(Image& image, int x0, int y0, int x1, int y1, Rgb colour) {
    x1 = std::min(x1, image.width());
    y1 = std::min(y1, image.height());
    for (int y = std::max(y0, 0); y < y1; ++y) {
        auto row = image.row(y);
        for (int x = std::max(x0, 0); x < x1; ++x) {
            row[x * 4 + 0] = colour.r;
            row[x * 4 + 1] = colour.g;
            row[x * 4 + 2] = colour.b;
            row[x * 4 + 3] = 255;
        }
    }
}

// Lines of "words": short runs of glyph-sized cells, each cell a few random
// dark strokes, with spaces between words and leading between lines.
void writeText(Image& image, int x0, int y0, int x1, int y1, Rgb ink, std::mt19937& random) {
    // Cells are 7 by 11 pixels and lines start 18 apart, leaving 7 rows of leading.
    constexpr int kGlyphWidth = 7, kGlyphHeight = 11, kLineHeight = 18;
    for (int line = y0; line + kGlyphHeight <= y1; line += kLineHeight) {
        int x = x0;
        // Each line stops a random 0 to 199 pixels short of x1, giving a ragged right edge.
        const int lineEnd = x1 - static_cast<int>(random() % 200);
        while (x + kGlyphWidth <= lineEnd) {
            // A word is 2 to 10 letters, cut short if the line runs out.
            const int letters = 2 + static_cast<int>(random() % 9);
            for (int i = 0; i < letters && x + kGlyphWidth <= lineEnd; ++i, x += kGlyphWidth) {
                for (int stroke = 0; stroke < 4; ++stroke) {
                    // Each stroke starts within the first 5 columns and 9 rows of its cell and is
                    // 1 by 6 or 4 by 1, so a vertical one can reach into the leading below.
                    const int sx = x + static_cast<int>(random() % (kGlyphWidth - 2));
                    const int sy = line + static_cast<int>(random() % (kGlyphHeight - 2));
                    const bool vertical = random() & 1;
                    fill(image, sx, sy, sx + (vertical ? 1 : 4), sy + (vertical ? 6 : 1), ink);
                }
            }
            x += kGlyphWidth;  // the space between words
        }
    }
}

// Callers must pass a rectangle inside the image with nonzero width and height, since it neither
// clips nor guards its divisions; with integer division red runs from 40 toward 220 across, e.g.
// 130 halfway along a 1920-wide span.
void gradient(Image& image, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
        auto row = image.row(y);
        for (int x = x0; x < x1; ++x) {
            row[x * 4 + 0] = static_cast<std::uint8_t>(40 + 180 * (x - x0) / (x1 - x0));
            row[x * 4 + 1] = static_cast<std::uint8_t>(90 + 120 * (y - y0) / (y1 - y0));
            row[x * 4 + 2] =
                static_cast<std::uint8_t>(200 - 100 * (x - x0 + y - y0) / (x1 - x0 + y1 - y0));
            row[x * 4 + 3] = 255;
        }
    }
}

}  // namespace

Image screenshotLike(int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    Image image = Image::create(width, height).value();
    // The taskbar is the bottom 40 rows, e.g. rows 860 to 899 of a 900-high picture.
    const int taskbar = height - 40;
    // Wallpaper on the right, a window over the left two thirds.
    gradient(image, 0, 0, width, taskbar);
    // Integer two thirds: 1920 gives 1280, 1440 gives 960.
    const int windowRight = width * 2 / 3;
    fill(image, 0, 0, windowRight, 32, {45, 52, 64});             // title bar
    fill(image, 0, 32, windowRight, 64, {236, 238, 241});         // toolbar
    fill(image, 0, 64, 240, taskbar, {246, 246, 248});            // sidebar
    fill(image, 240, 64, windowRight, taskbar, {255, 255, 255});  // document
    fill(image, 0, taskbar, width, height, {30, 30, 36});         // taskbar
    // The title band spans y 8 to 28, room for one line only: a second would start at 26 and need
    // rows up to 37.
    writeText(image, 12, 8, windowRight - 100, 28, {220, 220, 220}, random);
    writeText(image, 12, 72, 228, taskbar - 8, {70, 70, 80}, random);
    writeText(image, 264, 80, windowRight - 24, taskbar - 8, {20, 20, 20}, random);
    // A few coloured buttons on the toolbar.
    for (int i = 0; i < 12; ++i)
        fill(image, 12 + i * 36, 38, 12 + i * 36 + 24, 58,
             {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
              static_cast<std::uint8_t>(random())});
    return image;
}

}  // namespace scribolta::image::bench
