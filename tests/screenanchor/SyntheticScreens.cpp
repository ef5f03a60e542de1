/*
 * Generates grey canvases from seeded generators: a text page, a spreadsheet, a photo-like field
 * and identical repeating lines. The same seed always gives the same pixels. frameView cuts a
 * window out of a canvas as RGBA and builds a Frame with NewFrame, and areas off the canvas read
 * as paper white. paintWindow draws a window straight into a frame's Gray buffer after the frame
 * exists.
 */
#include "screenanchor/SyntheticScreens.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

namespace scribolta::screenanchor::synthetic {

namespace {

// Background of every canvas except the photo, and the value for pixels off the canvas.
constexpr std::uint8_t paper = 255;

// Digits of a 5 x 7 bitmap font, one row per string, as screen fonts draw
// them at small sizes.
constexpr std::array<std::array<std::string_view, 7>, 10> digitRows = {{
    {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "},
    {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},
    {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"},
    {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "},
    {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "},
    {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "},
    {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "},
    {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "},
    {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "},
    {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "},
}};

// Width is 3 to 5 columns, and each row string is exactly that wide.
struct Glyph {
    int width = 0;
    int top = 0;                    // rows above the base line's x-height box may be used
    std::vector<std::string> rows;  // 9 rows: 2 ascender, 5 x-height, 2 descender
};

// Letter shapes built once from a fixed seed: the same letter looks the same
// everywhere on the page, as in real text.
const std::vector<Glyph>& letters() {
    // Built on the first call with its own seed 7, so letter shapes never depend on the page seed.
    // kind runs 0 to 3, but only 1 and 2 add strokes, so kinds 0 and 3 both stay plain. The stem
    // sits in the first or the last column.
    static const std::vector<Glyph> bank = [] {
        std::mt19937 rng(7);
        std::vector<Glyph> out;
        for (int letter = 0; letter < 26; ++letter) {
            Glyph g;
            g.width = 3 + static_cast<int>(rng() % 3);
            g.rows.assign(9, std::string(static_cast<std::size_t>(g.width), ' '));
            const int kind = static_cast<int>(rng() % 4);  // 0 plain, 1 ascender, 2 descender
            const int stem = static_cast<int>(rng() % 2) * (g.width - 1);
            for (int r = 2; r < 7; ++r) g.rows[r][stem] = '#';
            if (kind == 1) g.rows[0][stem] = g.rows[1][stem] = '#';
            if (kind == 2) g.rows[7][stem] = g.rows[8][stem] = '#';
            for (int r = 2; r < 7; ++r) {
                for (int c = 0; c < g.width; ++c) {
                    // About 38% of x-height cells are filled at random.
                    if (rng() % 100 < 38) g.rows[r][c] = '#';
                }
            }
            // One of the x-height rows 2 to 6 becomes a full bar.
            g.rows[2 + rng() % 5].assign(static_cast<std::size_t>(g.width), '#');
            out.push_back(std::move(g));
        }
        return out;
    }();
    return bank;
}

void put(Canvas& c, std::int64_t x, std::int64_t y, std::uint8_t v) {
    // Writes outside the canvas are silently dropped, so callers may draw past the edges.
    if (x >= 0 && y >= 0 && x < c.W && y < c.H) c.grey[y * c.W + x] = v;
}

void fill(Canvas& c, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
          std::uint8_t v) {
    for (std::int64_t y = y0; y < y1; ++y) {
        for (std::int64_t x = x0; x < x1; ++x) put(c, x, y, v);
    }
}

// Draws a word of random letters with its x-height box at baseTop; returns
// its width.
std::int64_t drawWord(Canvas& c, std::mt19937& rng, std::int64_t x, std::int64_t baseTop,
                      int length, std::uint8_t ink) {
    // Glyph row r lands at baseTop - 2 + r. Ascenders fall above baseTop, the x-height box on
    // baseTop to baseTop + 4, and descenders below. Each letter advances its width plus a 1-pixel
    // gap, so the returned width includes a trailing gap.
    std::int64_t at = x;
    for (int i = 0; i < length; ++i) {
        const Glyph& g = letters()[rng() % 26];
        for (int r = 0; r < 9; ++r) {
            for (int col = 0; col < g.width; ++col) {
                if (g.rows[r][col] == '#') put(c, at + col, baseTop - 2 + r, ink);
            }
        }
        at += g.width + 1;
    }
    return at - x;
}

std::int64_t drawNumber(Canvas& c, const std::string& digits, std::int64_t right, std::int64_t top,
                        std::uint8_t ink) {
    // Right-aligned in 6-pixel cells, a 5-pixel digit plus a gap. For "12.5" the width is 24,
    // starting at right - 24.
    const auto width = static_cast<std::int64_t>(digits.size()) * 6;
    std::int64_t x = right - width;
    for (char d : digits) {
        if (d >= '0' && d <= '9') {
            const auto& rows = digitRows[d - '0'];
            for (int r = 0; r < 7; ++r) {
                for (int col = 0; col < 5; ++col) {
                    if (rows[r][col] == '#') put(c, x + col, top + r, ink);
                }
            }
        } else {
            // Any non-digit is drawn as a single dot on the digit's bottom row.
            put(c, x + 2, top + 6, ink);  // decimal point
        }
        x += 6;
    }
    return width;
}

// Draws paragraphs of 2 to 8 lines at a pitch of 14 to 19. Each has a margin of 16 to 55, a grey
// ink of 20 to 79 and a first line indented 16. Words are 1 to 9 letters with 4-pixel gaps. The
// end test comes before each word, so the last word may run past end.
Canvas textPage(std::uint32_t seed, std::int64_t w, std::int64_t h) {
    Canvas c{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), paper)};
    std::mt19937 rng(seed);
    std::int64_t y = 12;
    while (y < h) {
        const std::int64_t pitch = 14 + rng() % 6;
        const int lines = 2 + static_cast<int>(rng() % 7);
        const std::int64_t margin = 16 + rng() % 40;
        const auto ink = static_cast<std::uint8_t>(20 + rng() % 60);
        for (int l = 0; l < lines && y < h; ++l, y += pitch) {
            const std::int64_t end =
                margin + 80 +
                rng() % static_cast<std::uint32_t>(std::max<std::int64_t>(w - margin - 100, 1));
            std::int64_t x = margin + (l == 0 ? 16 : 0);
            while (x < end) {
                x += drawWord(c, rng, x, y, 1 + static_cast<int>(rng() % 9), ink) + 4;
            }
        }
        // The paragraph gap is half the pitch plus 0 to 11 pixels.
        y += pitch / 2 + rng() % 12;
    }
    return c;
}

// Rows are 18 pixels. The header row and the 40-pixel row-number column are shaded 232, and grid
// lines are 190. Column widths are 50 to 109 until one passes the canvas width.
Canvas spreadsheet(std::uint32_t seed, std::int64_t w, std::int64_t h) {
    Canvas c{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), paper)};
    std::mt19937 rng(seed);
    constexpr std::int64_t rowHeight = 18;
    std::vector<std::int64_t> columns = {0, 40};
    while (columns.back() < w) columns.push_back(columns.back() + 50 + rng() % 60);
    fill(c, 0, 0, w, rowHeight, 232);
    fill(c, 0, 0, 40, h, 232);
    for (std::int64_t y = 0; y < h; y += rowHeight) fill(c, 0, y, w, y + 1, 190);
    for (std::int64_t x : columns) fill(c, x, 0, x + 1, h, 190);
    for (std::int64_t row = 1; row * rowHeight < h; ++row) {
        const std::int64_t top = row * rowHeight + 6;
        // Row numbers are right-aligned at x 36, inside the shaded column.
        drawNumber(c, std::to_string(row), 36, top, 60);
        // The last boundary lies at or past the canvas edge, so only columns ending before it get
        // values. About 25% of cells stay empty, and a third of values get two decimals.
        for (std::size_t col = 1; col + 1 < columns.size(); ++col) {
            if (rng() % 100 < 25) continue;
            std::string digits = std::to_string(rng() % 1000000 / (1 + rng() % 1000));
            if (rng() % 3 == 0) {
                digits += '.';
                digits += std::to_string(10 + rng() % 90);
            }
            drawNumber(c, digits, columns[col + 1] - 4, top, 30);
        }
    }
    return c;
}

// Smooth light and shade with objects of many sizes down to a few pixels,
// and sensor noise; the small objects give the fine detail of a photo
// reduced to screen size.
Canvas photo(std::uint32_t seed, std::int64_t w, std::int64_t h) {
    // The base is a diagonal ramp from 60 to nearly 170 plus a sine-by-cosine swell of ±25. Each
    // blob adds a Gaussian bump of up to ±amplitude over a box of 3 radii, clipped to the canvas.
    Canvas c{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h))};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const double phase = unit(rng) * 6;
    std::vector<double> v(static_cast<std::size_t>(w * h));
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            v[y * w + x] = 60 + 110.0 * (x + y) / static_cast<double>(w + h) +
                           25 * std::sin(x / 53.0 + phase) * std::cos(y / 41.0);
        }
    }
    const auto blobs = [&](int count, double minRadius, double maxRadius, double amplitude) {
        for (int i = 0; i < count; ++i) {
            const double bx = unit(rng) * static_cast<double>(w);
            const double by = unit(rng) * static_cast<double>(h);
            const double r = minRadius + unit(rng) * (maxRadius - minRadius);
            const double a = (unit(rng) * 2 - 1) * amplitude;
            const auto x0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(bx - 3 * r));
            const auto x1 = std::min<std::int64_t>(w, static_cast<std::int64_t>(bx + 3 * r) + 1);
            const auto y0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(by - 3 * r));
            const auto y1 = std::min<std::int64_t>(h, static_cast<std::int64_t>(by + 3 * r) + 1);
            for (std::int64_t y = y0; y < y1; ++y) {
                for (std::int64_t x = x0; x < x1; ++x) {
                    const double dx = static_cast<double>(x) - bx;
                    const double dy = static_cast<double>(y) - by;
                    v[y * w + x] += a * std::exp(-(dx * dx + dy * dy) / (r * r));
                }
            }
        }
    };
    // Blob counts scale with megapixels. A 1200 x 1000 canvas gets 48 large, 3000 medium and 14400
    // small blobs.
    const double area = static_cast<double>(w * h) / 1e6;
    blobs(static_cast<int>(40 * area), 40, 120, 60);
    blobs(static_cast<int>(2500 * area), 3, 12, 70);
    blobs(static_cast<int>(12000 * area), 1.5, 4, 70);
    std::normal_distribution<double> noise(0, 20);
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Noise has a standard deviation of 20. Values are clamped to 0..255 before the cast, so
        // none wraps.
        c.grey[i] = static_cast<std::uint8_t>(std::clamp(v[i] + noise(rng), 0.0, 255.0));
    }
    return c;
}

}  // namespace

// Gives the test-instance names. The empty string after the switch covers values outside the
// enumeration.
std::string_view nameOf(Content content) {
    switch (content) {
        case Content::Text:
            return "text";
        case Content::Spreadsheet:
            return "spreadsheet";
        case Content::Photo:
            return "photo";
    }
    return "";
}

// Returns an empty canvas for values outside the enumeration.
Canvas makeCanvas(Content content, std::uint32_t seed, std::int64_t w, std::int64_t h) {
    switch (content) {
        case Content::Text:
            return textPage(seed, w, h);
        case Content::Spreadsheet:
            return spreadsheet(seed, w, h);
        case Content::Photo:
            return photo(seed, w, h);
    }
    return {};
}

// Reseeding with 42 on every line draws identical lines. The content therefore repeats exactly
// every pitch rows, and a scroll by a multiple of pitch looks like none.
Canvas repeatingLines(std::int64_t w, std::int64_t h, std::int64_t pitch) {
    Canvas c{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), paper)};
    for (std::int64_t y = 6; y < h; y += pitch) {
        // The same seed on every line draws the same words.
        std::mt19937 rng(42);
        std::int64_t x = 10;
        while (x < w - 10) x += drawWord(c, rng, x, y, 1 + static_cast<int>(rng() % 8), 30) + 4;
    }
    return c;
}

// Copies a w x h window at (left, top) as 4 bytes per pixel with R = G = B = grey. The fourth byte
// keeps the fill value 255. Pixels off the canvas read as paper.
std::vector<std::uint8_t> rgbaView(const Canvas& canvas, std::int64_t left, std::int64_t top,
                                   std::int64_t w, std::int64_t h) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4), paper);
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const std::int64_t cx = left + x;
            const std::int64_t cy = top + y;
            std::uint8_t v = paper;
            if (cx >= 0 && cy >= 0 && cx < canvas.W && cy < canvas.H)
                v = canvas.grey[cy * canvas.W + cx];
            std::uint8_t* px = rgba.data() + (y * w + x) * 4;
            px[0] = px[1] = px[2] = v;
        }
    }
    return rgba;
}

Frame frameView(const Canvas& canvas, std::int64_t left, std::int64_t top, std::int64_t w,
                std::int64_t h) {
    // The frame is built from the RGBA copy, so off-canvas areas come out white like the page.
    const std::vector<std::uint8_t> rgba = rgbaView(canvas, left, top, w, h);
    return NewFrame({rgba, w * 4, w, h});
}

// Writes only Gray, clipped to the frame, and leaves Valid as it was. The top 14 rows are a title
// bar of 90 and the left, right and bottom edges are 60. The body is 245.
void paintWindow(Frame& frame, const Rect& r, std::uint32_t seed) {
    const std::int64_t x0 = std::max<std::int64_t>(r.MinX, 0);
    const std::int64_t y0 = std::max<std::int64_t>(r.MinY, 0);
    const std::int64_t x1 = std::min(r.MaxX, frame.W);
    const std::int64_t y1 = std::min(r.MaxY, frame.H);
    std::mt19937 rng(seed);
    for (std::int64_t y = y0; y < y1; ++y) {
        for (std::int64_t x = x0; x < x1; ++x) {
            std::uint8_t v = 245;
            if (y - r.MinY < 14) v = 90;                                    // title bar
            if (x == r.MinX || x == r.MaxX - 1 || y == r.MaxY - 1) v = 60;  // border
            frame.Gray[y * frame.W + x] = v;
        }
    }
    // A few short dark strokes as the window's own text.
    for (std::int64_t line = r.MinY + 24; line + 6 < r.MaxY; line += 14) {
        for (std::int64_t x = r.MinX + 8; x + 6 < r.MaxX; x += 5 + rng() % 6) {
            for (int k = 0; k < 5; ++k) {
                const std::int64_t px = x + rng() % 4;
                const std::int64_t py = line + rng() % 7;
                if (px >= 0 && py >= 0 && px < frame.W && py < frame.H)
                    frame.Gray[py * frame.W + px] = 40;
            }
        }
    }
}

}  // namespace scribolta::screenanchor::synthetic
