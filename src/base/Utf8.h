#pragma once
// UTF-8 helpers with the semantics the wire formats were written against:
// invalid bytes count as one code point each and are never white space.

#include <cstddef>
#include <string>
#include <string_view>

namespace scribolta::utf8 {

bool isValid(std::string_view text);

// Number of code points; each byte of an invalid sequence counts as one.
std::size_t codePointCount(std::string_view text);

// Length in UTF-16 code units, as text fields and the clipboard of other
// systems count characters; each byte of an invalid sequence counts as one.
std::size_t utf16Length(std::string_view text);

// Removes leading and trailing Unicode White_Space.
std::string_view trimSpace(std::string_view text);

// Lower-cases every code point by simple case mapping; invalid bytes become
// U+FFFD unless the text is ASCII.
std::string toLower(std::string_view text);

// Decodes one code point at text[pos]; returns U+FFFD with length 1 for an
// invalid or truncated sequence.
struct Decoded {
    char32_t codePoint;
    std::size_t length;
    bool valid;
};
Decoded decode(std::string_view text, std::size_t pos);

void append(std::string& out, char32_t codePoint);

bool isSpace(char32_t codePoint);

}  // namespace scribolta::utf8
