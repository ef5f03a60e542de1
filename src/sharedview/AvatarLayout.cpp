/*
 * Computes where the presenter's participant strip puts each member's circle, what initials the
 * circle shows, where the strip sits on the shared monitor and what the hover tip says.
 * AvatarLayout::of derives a grid from the member count and the screen DPI. circle and memberAt
 * map an index to a cell and a point back to an index using the same unscaled cell, diameter and
 * padding constants. The text helpers upper-case the first letter of UTF-8 names only for ASCII,
 * Latin-1 and Latin Extended-A letters.
 */
#include "sharedview/AvatarLayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace scribolta::sharedview {

namespace {

// All in unscaled units, multiplied by AvatarLayout::scale. A cell is 43 wide, and its 31-unit
// circle leaves a 12-unit gap to the next cell.
constexpr double cell = 43, diameter = 31, padLeft = 10, padTop = 7;

// Latin-1 and Latin Extended-A cover the names colleagues type here; any
// other letter stays as written.
char32_t upperLatin(char32_t cp) {
    // In each Latin Extended-A block, upper and lower case alternate. The flag says whether the
    // lower-case form has an odd code point, so the upper-case form is always cp - 1 (for example
    // 0x101 gives 0x100, and 0x13A gives 0x139).
    const auto lowerAt = [cp](char32_t first, char32_t last, bool odd) {
        return cp >= first && cp <= last && ((cp % 2) == 1) == odd;
    };
    // ASCII goes through std::toupper in the current C locale.
    if (cp < 0x80) return static_cast<char32_t>(std::toupper(static_cast<int>(cp)));
    // Latin-1 lower case sits 0x20 above its upper case (é 0xE9 becomes 0xC9). 0xF7 is the
    // division sign and has no case.
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
    // ÿ is the one Latin-1 letter whose upper case lies outside Latin-1.
    if (cp == 0xFF) return 0x178;
    if (lowerAt(0x100, 0x137, true) || lowerAt(0x139, 0x148, false) ||
        lowerAt(0x14A, 0x177, true) || lowerAt(0x179, 0x17E, false))
        return cp - 1;
    return cp;
}

// The first code point of a UTF-8 text, upper-cased, back as UTF-8.
std::string upperFirst(std::string_view word) {
    // word must be non-empty; betaInitials only passes words of at least one byte.
    const auto c = static_cast<unsigned char>(word[0]);
    // The sequence length comes from the lead byte's high bits: 110xxxxx gives 2, 1110xxxx gives
    // 3, 11110xxx gives 4. Continuation or invalid lead bytes count as a single byte.
    const std::size_t len = c < 0x80         ? 1
                            : (c >> 5) == 6  ? 2
                            : (c >> 4) == 14 ? 3
                            : (c >> 3) == 30 ? 4
                                             : 1;
    // A sequence cut short by the end of the word gives back just its first byte.
    if (len > word.size()) return std::string(word.substr(0, 1));
    // 0x7F >> len keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(word[i]) & 0x3F);
    cp = upperLatin(cp);
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // Code points from 0x800 up are never changed by upperLatin, so the original bytes come
        // back.
        return std::string(word.substr(0, len));
    }
    return out;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

// Takes the first letter of each of at most two words split on ASCII whitespace. "  anna maria
// rossi" gives "AM". An empty or all-blank name gives "".
std::string betaInitials(std::string_view name) {
    std::string out;
    int words = 0;
    std::size_t i = 0;
    while (i < name.size() && words < 2) {
        while (i < name.size() && isSpace(name[i])) ++i;
        if (i >= name.size()) break;
        std::size_t end = i;
        while (end < name.size() && !isSpace(name[end])) ++end;
        out += upperFirst(name.substr(i, end - i));
        ++words;
        i = end;
    }
    return out;
}

AvatarLayout AvatarLayout::of(std::size_t members, int dpi) {
    AvatarLayout l;
    // The DPI scale is capped at 1.5, so 144 and 192 DPI both scale by 1.5, while 72 DPI scales by
    // 0.75.
    l.scale = std::min(static_cast<double>(dpi) / 96.0, 1.5);
    // At most 16 columns. For example, 20 members give 16 columns and 2 rows.
    l.columns = static_cast<int>(std::clamp<std::size_t>(members, 1, 16));
    l.rows = static_cast<int>((members + static_cast<std::size_t>(l.columns) - 1) /
                              static_cast<std::size_t>(l.columns));
    // Zero members still get one 1×1 grid, so the strip never has a zero size.
    l.rows = std::max(l.rows, 1);
    return l;
}

int AvatarLayout::width() const {
    // 18 units of horizontal padding, 10 on the left and the rest on the right. At 96 DPI, 3
    // columns give (3·43+18) = 147 pixels.
    return static_cast<int>((columns * cell + 18) * scale);
}

int AvatarLayout::height() const {
    return static_cast<int>((rows * cell + 8) * scale);
}

platform::Rect AvatarLayout::circle(std::size_t i) const {
    // Members fill rows left to right. At scale 1 with 16 columns, member 17 is in column 1 of row
    // 1, so its circle starts at (53, 50) and is 31 pixels wide.
    const auto col = static_cast<double>(i % static_cast<std::size_t>(columns));
    const auto row = static_cast<double>(i / static_cast<std::size_t>(columns));
    const auto x = static_cast<std::int32_t>((col * cell + padLeft) * scale);
    const auto y = static_cast<std::int32_t>((row * cell + padTop) * scale);
    const auto d = static_cast<std::int32_t>(diameter * scale);
    return {x, y, x + d, y + d};
}

std::optional<std::size_t> AvatarLayout::memberAt(double x, double y, std::size_t members) const {
    // This is the inverse of circle. It divides out the scale and removes the padding before
    // finding the cell. For example, (60, 20) at scale 1 gives ox 50 and oy 13, which is column 1,
    // row 0, member 1.
    const double ox = std::floor(x / scale - padLeft), oy = std::floor(y / scale - padTop);
    if (ox < 0 || oy < 0) return std::nullopt;
    const auto col = static_cast<std::size_t>(ox / cell), row = static_cast<std::size_t>(oy / cell);
    // The row is not checked against rows. A point below the last member falls out through the
    // index check against members.
    if (col >= static_cast<std::size_t>(columns)) return std::nullopt;
    const std::size_t i = row * static_cast<std::size_t>(columns) + col;
    if (i >= members) return std::nullopt;
    return i;
}

platform::Rect stripRect(const AvatarLayout& layout, const platform::Rect& region) {
    const int w = layout.width(), h = layout.height();
    // The 14 and 78 offsets are added unscaled, unlike the strip's own size.
    const std::int32_t left = region.left + 14, top = region.bottom - h - 78;
    return {left, top, left + w, top + h};
}

std::string memberHoverText(const collab::Member& m) {
    return m.Name + " · " + m.Email;
}

std::string markHoverText(const collab::Mark& m) {
    // Created is divided by 1000, so it is read as milliseconds since the Unix epoch.
    const std::time_t at = static_cast<std::time_t>(m.Created / 1000);
    std::tm local{};
    localtime_r(&at, &local);
    char clock[8];
    // The modulo keeps each field to two digits, so "HH:MM" plus its terminator fits the 8-byte
    // buffer.
    std::snprintf(clock, sizeof clock, "%02d:%02d", local.tm_hour % 24, local.tm_min % 60);
    return m.Author + "\n" + m.Email + " · " + clock;
}

}  // namespace scribolta::sharedview
