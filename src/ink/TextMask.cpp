#include "ink/TextMask.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "base/Utf8.h"
#include "ink/MarkerFont.h"

namespace scribolta::ink {
namespace {

// Sizes outside this range are not lettering any caller asks for (notes use
// 12 to 112 pixels), and would make glyph bitmaps of absurd size.
constexpr int kMinSize = 1;
constexpr int kMaxSize = 1000;

struct LibraryDone {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDone {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDone>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDone>;

struct Glyph {
    FT_UInt index = 0;
    int advance = 0;
};

// One laid-out line: its glyphs and its width without trailing spaces.
struct Line {
    std::vector<Glyph> glyphs;
    int width = 0;
};

// Glyph lookups and hinted advances, in whole pixels as the screen lettering
// places them; each character is loaded once.
class GlyphCache {
  public:
    explicit GlyphCache(FT_Face face) : face_(face) {}

    Glyph get(char32_t c) {
        auto it = cache_.find(c);
        if (it != cache_.end()) return it->second;
        Glyph g;
        // Control characters draw nothing and take no room.
        if (c >= 0x20 && c != 0x7F) {
            g.index = FT_Get_Char_Index(face_, c);
            if (FT_Load_Glyph(face_, g.index, FT_LOAD_DEFAULT) == 0)
                g.advance = static_cast<int>((face_->glyph->advance.x + 32) >> 6);
        }
        cache_.emplace(c, g);
        return g;
    }

  private:
    FT_Face face_;
    std::map<char32_t, Glyph> cache_;
};

bool isBlank(char32_t c) {
    return c == U' ';
}

// Splits text into paragraphs at "\r\n", "\n" and "\r".
std::vector<std::u32string> paragraphs(std::string_view text) {
    std::vector<std::u32string> out(1);
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::Decoded d = utf8::decode(text, pos);
        pos += d.length;
        if (d.codePoint == U'\r' || d.codePoint == U'\n') {
            if (d.codePoint == U'\r' && pos < text.size() && text[pos] == '\n') ++pos;
            out.emplace_back();
        } else {
            out.back().push_back(d.codePoint);
        }
    }
    return out;
}

// Greedy word wrap of one paragraph: a word that does not fit after the
// others starts a new line (the spaces before it are dropped), and a word
// wider than a whole line is broken between characters.
void wrapParagraph(const std::u32string& text, GlyphCache& glyphs, std::vector<Line>& lines) {
    Line line;
    std::vector<Glyph> spaces;  // spaces waiting for the next word on this line
    int spacesWidth = 0;
    bool lineHasWord = false;
    auto finish = [&] {
        lines.push_back(std::move(line));
        line = {};
        spaces.clear();
        spacesWidth = 0;
        lineHasWord = false;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (isBlank(text[i])) {
            const Glyph g = glyphs.get(text[i++]);
            spaces.push_back(g);
            spacesWidth += g.advance;
            continue;
        }
        std::size_t end = i;
        std::vector<Glyph> word;
        int wordWidth = 0;
        while (end < text.size() && !isBlank(text[end])) {
            word.push_back(glyphs.get(text[end++]));
            wordWidth += word.back().advance;
        }
        i = end;
        if (lineHasWord && line.width + spacesWidth + wordWidth > kTextWrapWidth) finish();
        line.glyphs.insert(line.glyphs.end(), spaces.begin(), spaces.end());
        int x = line.width + spacesWidth;
        spaces.clear();
        spacesWidth = 0;
        for (const Glyph& g : word) {
            if (x + g.advance > kTextWrapWidth && x > 0 && !line.glyphs.empty()) {
                line.width = x;
                finish();
                x = 0;
            }
            line.glyphs.push_back(g);
            x += g.advance;
        }
        line.width = x;
        lineHasWord = true;
    }
    finish();
}

// Ascent and descent as the screen lettering measures them: the font's
// Windows metrics scaled to the em size, so lines are as far apart as on the
// platform the notes were first made on.
void lineMetrics(FT_Face face, int size, int& ascent, int& descent) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && face->units_per_EM > 0 && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent =
            static_cast<int>(std::lround(double(os2->usWinAscent) * size / face->units_per_EM));
        descent =
            static_cast<int>(std::lround(double(os2->usWinDescent) * size / face->units_per_EM));
        return;
    }
    ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
}

// Draws the glyph's grey coverage into the mask with its origin at
// (penX, baseline), keeping the larger value where glyphs overlap.
void drawGlyph(FT_Face face, const Glyph& g, int penX, int baseline,
               std::vector<std::uint8_t>& mask, int width, int height) {
    if (g.index == 0 && g.advance == 0) return;
    if (FT_Load_Glyph(face, g.index, FT_LOAD_DEFAULT) != 0) return;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.num_grays != 256) return;
    const int left = penX + face->glyph->bitmap_left;
    const int top = baseline - face->glyph->bitmap_top;
    for (int row = 0; row < static_cast<int>(bm.rows); ++row) {
        const int y = top + row;
        if (y < 0 || y >= height) continue;
        const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
        for (int col = 0; col < static_cast<int>(bm.width); ++col) {
            const int x = left + col;
            if (x < 0 || x >= width) continue;
            std::uint8_t& dst = mask[static_cast<std::size_t>(y) * width + x];
            dst = std::max(dst, static_cast<std::uint8_t>(src[col]));
        }
    }
}

}  // namespace

Result<Stroke> makeTextStroke(std::string_view text, std::uint8_t R, std::uint8_t G, std::uint8_t B,
                              int size, double x, double y) {
    Stroke stroke;
    stroke.Tool = Tool::Text;
    stroke.Color = {R, G, B};
    stroke.Points = {{x, y}};
    stroke.Text = std::string(text);
    stroke.Width = size;

    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) return failure("text rendering unavailable");
    const Library library(rawLibrary);

    const std::span<const std::uint8_t> font = markerFont();
    FT_Face rawFace = nullptr;
    if (size < kMinSize || size > kMaxSize ||
        FT_New_Memory_Face(library.get(), font.data(), static_cast<FT_Long>(font.size()), 0,
                           &rawFace) != 0)
        return failure("text font unavailable");
    const Face face(rawFace);
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(size)) != 0)
        return failure("text font unavailable");

    int ascent = 0, descent = 0;
    lineMetrics(face.get(), size, ascent, descent);
    const int lineHeight = ascent + descent;

    GlyphCache glyphs(face.get());
    std::vector<Line> lines;
    for (const std::u32string& p : paragraphs(text)) wrapParagraph(p, glyphs, lines);

    int right = 0;
    for (const Line& l : lines) right = std::max(right, l.width);
    const long long bottom = static_cast<long long>(lines.size()) * lineHeight;
    const int width = right < -2 ? 1 : right + 4;
    const int height = static_cast<int>(std::clamp<long long>(bottom + 4, 1, kTextMaxHeight));

    std::vector<std::uint8_t> mask;
    try {
        mask.assign(static_cast<std::size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        return failure("text memory unavailable");
    }

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const long long top = static_cast<long long>(i) * lineHeight;
        if (top >= height) break;  // the rest is cut
        int pen = 0;
        for (const Glyph& g : lines[i].glyphs) {
            drawGlyph(face.get(), g, pen, static_cast<int>(top) + ascent, mask, width, height);
            pen += g.advance;
        }
    }

    stroke.Mask = std::move(mask);
    stroke.MaskWidth = width;
    stroke.MaskHeight = height;
    return stroke;
}

}  // namespace scribolta::ink
