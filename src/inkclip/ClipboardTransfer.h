#pragma once
// Ink on the system clipboard: the strokes in the private format, with the
// picture of them beside it for every other program; and what a paste
// finds there, strokes or a text, checked as outside input.

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Error.h"
#include "ink/Stroke.h"
#include "platform/Ports.h"

namespace scribolta::inkclip {

// The private format: the payload's JSON followed by one zero byte.
constexpr std::string_view inkClipboardFormat() {
    return "Scribolta.Ink.v1";
}
inline constexpr std::string_view kClipboardImage = "image/png";
inline constexpr std::size_t kMaxPastedText = 2000;  // UTF-16 units

// Puts the strokes on the clipboard, as the private format and as a PNG
// picture on white, in one ownership. Nothing is written when either cannot
// be made.
Result<void> writeInkClipboard(platform::Clipboard& clipboard,
                               std::span<const ink::Stroke> strokes);

using Pasted = std::variant<std::vector<ink::Stroke>, std::string>;

// What a paste takes: the private format when the clipboard offers it,
// else its text.
Result<Pasted> readInkClipboard(platform::Clipboard& clipboard);

// The checks of one block read from the clipboard, in its format.
Result<Pasted> readClipboardBlock(const platform::ClipboardItem& block);

}  // namespace scribolta::inkclip
