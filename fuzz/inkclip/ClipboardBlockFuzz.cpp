// Any block another program may put on the clipboard, as the private ink
// format (first byte odd) or as text (first byte even): an error, strokes
// within every limit, or a text that a note can be made of, never a crash.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "base/Utf8.h"
#include "ink/InkClipboard.h"
#include "ink/TextMask.h"
#include "inkclip/ClipboardTransfer.h"

using namespace scribolta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    platform::ClipboardItem block{
        std::string(data[0] % 2 ? inkclip::inkClipboardFormat() : platform::kClipboardText),
        {data + 1, data + size}};
    const auto pasted = inkclip::readClipboardBlock(block);
    if (!pasted) return 0;
    if (const auto* strokes = std::get_if<std::vector<ink::Stroke>>(&*pasted)) {
        if (strokes->empty() || strokes->size() > ink::kInkClipboardMaxStrokes) std::abort();
        for (const auto& s : *strokes)
            if (s.Points.empty() || !s.CollabID.empty()) std::abort();
        return 0;
    }
    const auto& text = std::get<std::string>(*pasted);
    if (text.empty() || text.find('\0') != std::string::npos || !utf8::isValid(text) ||
        utf8::utf16Length(text) > inkclip::kMaxPastedText)
        std::abort();
    if (!ink::makeTextStroke(text, 1, 2, 3, 12, 0, 0)) std::abort();
    return 0;
}
